// The horizontal running sums of sixteen rows on the wide path against the single-row steps, over
// whole rows and over rows split in two, the second call continuing from the sums the first left.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/cpu_dispatch.h"

namespace quib {
namespace {

constexpr int ROWS = 16;

std::vector<float> random_rows(int w, std::uint32_t seed) {
  std::vector<float> rows(static_cast<std::size_t>(w) * ROWS);
  for (float& v : rows) {
    seed = seed * 1664525u + 1013904223u;
    // Mixed magnitudes, so a regrouped or reordered sum rounds differently.
    v = static_cast<float>(seed >> 8) / 16777216.0f * ((seed & 7u) == 0 ? 3000.0f : 1.0f) - 0.3f;
  }
  return rows;
}

struct Split {
  int w, r, split;  // columns [0, split) in one call, [split, w) in the next
};

TEST(BoxStreamRows16, MatchesSingleRowSteps) {
  if (!wide_vectors_enabled()) GTEST_SKIP() << "no wide vectors on this processor";
  // Narrow rows that never reach a whole window, chunks of steps cut anywhere, the largest radius
  // of the wide path, and splits inside the first window, inside a chunk and at the last column.
  const Split cases[] = {{1, 0, 1},     {5, 2, 2},     {9, 0, 9},     {17, 2, 4},     {40, 7, 0},
                         {40, 7, 13},   {64, 16, 30},  {137, 1, 137}, {300, 2, 150},  {300, 16, 1},
                         {301, 7, 298}, {531, 2, 263}, {531, 6, 531}, {1030, 16, 515}};
  for (const Split& c : cases) {
    const std::string what =
        std::to_string(c.w) + " wide, r " + std::to_string(c.r) + ", split at " + std::to_string(c.split);
    const std::vector<float> in = random_rows(c.w, static_cast<std::uint32_t>(c.w * 5 + c.r));
    const std::size_t uw = static_cast<std::size_t>(c.w);
    std::vector<float> want(in.size(), -7.0f), got(in.size(), -7.0f);
    const float* rows[ROWS];
    float* out[ROWS];
    float sums[ROWS];
    for (int g = 0; g < ROWS; ++g) {
      const std::size_t at = static_cast<std::size_t>(g) * uw;
      float sum = 0.0f;
      box_stream::row1_range(&in[at], &want[at], c.w, c.r, 0, c.w, sum);
      rows[g] = &in[at];
      out[g] = &got[at];
    }
    box_stream::rows16_range_wide(rows, out, c.w, c.r, 0, c.split, sums);
    float* rest[ROWS];
    for (int g = 0; g < ROWS; ++g) rest[g] = out[g] + c.split;
    box_stream::rows16_range_wide(rows, rest, c.w, c.r, c.split, c.w, sums);
    ASSERT_EQ(got, want) << what;
  }
}

}  // namespace
}  // namespace quib
