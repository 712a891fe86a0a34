#pragma once
// The outline pass's whole-map scans in their plainest form: one normalised value added after the
// other, and each block's maximum read value by value. The vectorised and split scans must match
// them bit for bit. For tests and the differential fuzz targets.

#include <algorithm>
#include <cstddef>
#include <span>

#include "quibcore/prerender/outline_simd.h"

namespace quib::plain {

inline EdgeSums edge_sums(std::span<const float> raw, float peak) {
  EdgeSums sums;
  for (float r : raw) {
    const float v = std::clamp(r / peak, 0.0f, 1.0f);
    sums.sum += v;
    sums.sum_sq += v * v;
  }
  return sums;
}

// out[y·blocks + b] = the largest value of row y in columns [16b, min(16b + 16, w)).
inline void block_maxima(const float* map, int w, int h, float* out) {
  const int blocks = (w + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  for (int y = 0; y < h; ++y) {
    const float* row = map + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int b = 0; b < blocks; ++b) {
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks) + static_cast<std::size_t>(b)] =
          *std::max_element(row + b * OUTLINE_BLOCK, row + std::min(b * OUTLINE_BLOCK + OUTLINE_BLOCK, w));
    }
  }
}

}  // namespace quib::plain
