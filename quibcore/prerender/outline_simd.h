#pragma once
// The whole-map scans of the outline pass: the plain sums of the normalised edge map, which set its
// threshold, and the per-block maxima that tell the sweep where a pixel can pass that threshold.

#include <cstddef>

#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// A value of the edge map, which is the raw map scaled by its peak.
inline float normalized_edge(float raw, float peak) {
  return clamp01(raw / peak);
}

// Sum and sum of squares of normalized_edge(raw[i], peak), added one value after the other in index order
// (the float results of that sequential loop, bit for bit).
struct EdgeSums {
  float sum = 0.0f;
  float sum_sq = 0.0f;
};
EdgeSums normalized_sums(const float* raw, std::size_t count, float peak);

// Pixels per block of a row in block_maxima.
inline constexpr int OUTLINE_BLOCK = 16;

// out[y·blocks + b] = the largest of row y's values in columns [16b, min(16b + 16, w)), with
// blocks = ceil(w / 16). Values must not be NaN.
void block_maxima(const float* map, int w, int h, float* out);

}  // namespace quib
