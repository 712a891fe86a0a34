#pragma once
// The whole-map scans of the outline pass: the plain sums of the normalised edge map, which set its
// threshold, and the per-block maxima that tell the sweep where a pixel can pass that threshold.

#include <cstddef>
#include <vector>

#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// A value of the edge map, which is the raw map scaled by its peak.
inline float normalized_edge(float raw, float peak) {
  return clamp01(raw / peak);
}

// Pixels per block of a row in the block maxima.
inline constexpr int OUTLINE_BLOCK = 16;

// Sum and sum of squares of normalized_edge(raw[i], peak) over the w·h map, added one value after
// the other in row order (the float results of that sequential loop, bit for bit). When
// `block_max` is not null it also receives the block maxima of every row (see block_maxima), from
// the same read of the map.
struct EdgeSums {
  float sum = 0.0f;
  float sum_sq = 0.0f;
};
EdgeSums scan_edge_map(const float* raw, int w, int h, float peak, float* block_max);

// scan_edge_map in two parts for two threads, which may run first_part() and second_part() at
// the same time; finish(), once both are done, gives the sums of scan_edge_map, bit for bit, and
// the block maxima are in place. How many of the second part's values are read again in finish()
// depends on how well that part guessed where the sums would stand.
struct GuessedChunk;
class SplitEdgeScan {
 public:
  SplitEdgeScan(const float* raw, int w, int h, float peak, float* block_max);
  ~SplitEdgeScan();
  SplitEdgeScan(const SplitEdgeScan&) = delete;
  SplitEdgeScan& operator=(const SplitEdgeScan&) = delete;
  void first_part();
  void second_part();
  EdgeSums finish() const;

 private:
  const float* raw_;
  int w_, h_;
  float peak_;
  float* block_max_;
  int split_ = 0;  // first row of the second part
  bool wide_ = false;
  EdgeSums first_;
  std::vector<GuessedChunk> guessed_;
};

// out[y·blocks + b] = the largest of row y's values in columns [16b, min(16b + 16, w)), with
// blocks = ceil(w / 16). Values must not be NaN.
void block_maxima(const float* map, int w, int h, float* out);

}  // namespace quib
