// The outline threshold sums, which add whole stretches of the map at once, against the plain loop
// that adds one normalised value after the other, bit for bit; and the block maxima against a plain
// maximum. The maps are long enough for the running sums to cross many binades and to meet values
// that lie exactly half-way between two steps of the sum.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/outline_simd.h"
#include "quibcore/prerender/outline_simd_plain.h"

namespace quib {
namespace {

struct SumsKind {
  const char* name;
  float (*value)(std::mt19937& rng, std::size_t i, std::size_t count);
};

float uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// The peak of every map is 2, so that the normalising division is not the identity.
const SumsKind SUMS_KINDS[] = {
    {"uniform", [](std::mt19937& rng, std::size_t, std::size_t) { return uniform(rng, 0.0f, 2.0f); }},
    // Multiples of 2^-9: once the sum's step reaches 2^-8, many lie exactly half-way.
    {"dyadic",
     [](std::mt19937& rng, std::size_t, std::size_t) {
       return static_cast<float>(std::uniform_int_distribution<int>(0, 1024)(rng)) / 512.0f;
     }},
    {"zeros, then values",
     [](std::mt19937& rng, std::size_t i, std::size_t count) { return i < count / 2 ? 0.0f : uniform(rng, 0.0f, 2.0f); }},
    // Squares far below the sum: the sum of squares stays small for a long stretch.
    {"faint", [](std::mt19937& rng, std::size_t, std::size_t) { return uniform(rng, 0.0f, 0.004f); }},
    {"sparse with peaks",
     [](std::mt19937& rng, std::size_t i, std::size_t) { return i % 97 == 0 ? 2.0f : uniform(rng, 0.0f, 1.0f) < 0.9f ? 0.0f : uniform(rng, 0.0f, 0.5f); }},
};

struct SumsShape {
  int w, h;
};

// `count` values of a kind, from a generator seeded with `seed`.
std::vector<float> map_of(float (*value)(std::mt19937&, std::size_t, std::size_t), std::size_t count,
                          std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> raw(count);
  for (std::size_t i = 0; i < count; ++i) raw[i] = value(rng, i, count);
  return raw;
}

// The plain loop: one normalised value after the other.
EdgeSums plain_sums(const std::vector<float>& raw, float peak) {
  return plain::edge_sums(raw, peak);
}

class OutlineSums : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { set_wide_vectors_allowed(GetParam()); }
  void TearDown() override { set_wide_vectors_allowed(true); }
};

TEST_P(OutlineSums, MatchThePlainLoopAndPlainMaxima) {
  const float peak = 2.0f;
  for (const SumsShape shape : {SumsShape{1, 1}, SumsShape{7, 3}, SumsShape{1000, 300}, SumsShape{4099, 37},
                                SumsShape{3, 20000}, SumsShape{17, 9000}}) {
    const std::size_t count = static_cast<std::size_t>(shape.w) * static_cast<std::size_t>(shape.h);
    for (const SumsKind& kind : SUMS_KINDS) {
      const std::string what = std::to_string(shape.w) + "x" + std::to_string(shape.h) + " " + kind.name;
      const std::vector<float> raw = map_of(kind.value, count, static_cast<std::uint32_t>(count));
      const auto [sum, sum_sq] = plain_sums(raw, peak);
      const int blocks = (shape.w + 15) / 16;
      std::vector<float> maxima(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(shape.h), -1.0f);
      const EdgeSums sums = scan_edge_map(raw.data(), shape.w, shape.h, peak, maxima.data());
      ASSERT_EQ(std::bit_cast<std::uint32_t>(sums.sum), std::bit_cast<std::uint32_t>(sum)) << what;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(sums.sum_sq), std::bit_cast<std::uint32_t>(sum_sq)) << what;
      EXPECT_EQ(scan_edge_map(raw.data(), shape.w, shape.h, peak, nullptr).sum, sum) << what << " without maxima";

      for (int y = 0; y < shape.h; ++y) {
        for (int b = 0; b < blocks; ++b) {
          const float* row = &raw[static_cast<std::size_t>(y) * static_cast<std::size_t>(shape.w)];
          const float expected = *std::max_element(row + b * 16, row + std::min(b * 16 + 16, shape.w));
          ASSERT_EQ(maxima[static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks) + static_cast<std::size_t>(b)],
                    expected)
              << what << " row " << y << " block " << b;
        }
      }
    }
  }
}

// The sums split between two threads: the second part guesses where the running sums will stand,
// from a sample of the first part. Maps whose sums sit exactly on a power of two at the split, or
// one step under it (where the sample guesses the binade above), must still give the sequential
// floats, as must maps of half-way values and maps of zeros.
struct SplitKind {
  const char* name;
  SumsShape shape;
  float (*value)(std::mt19937& rng, std::size_t i, std::size_t count);
};

// Rows of 4096 values are chunks of one row: the split of 8 rows lies after 2^14 values.
const SplitKind SPLIT_KINDS[] = {
    {"ones, 2^14 at the split", {4096, 8}, [](std::mt19937&, std::size_t, std::size_t) { return 2.0f; }},
    {"ones, one under 2^14 at the split",
     {4096, 8},
     [](std::mt19937&, std::size_t i, std::size_t) { return i == 5 ? 0.0f : 2.0f; }},
    {"halves, one step over 2^13 at the split",
     {4096, 8},
     [](std::mt19937&, std::size_t i, std::size_t) { return i < 2 ? 2.0f : 1.0f; }},
    // The values the sample reads (every 61st) are half the others: the guess lies a binade
    // below the sums, where a chunk's steps would stay inside the binade test.
    {"sample a binade low",
     {4096, 10},
     [](std::mt19937&, std::size_t i, std::size_t) { return i < 20480 && i % 61 == 0 ? 1.0f : 2.0f; }},
    {"all zeros", {1000, 300}, [](std::mt19937&, std::size_t, std::size_t) { return 0.0f; }},
    {"zeros, then values", {1000, 300}, SUMS_KINDS[2].value},
    {"uniform", {1000, 300}, SUMS_KINDS[0].value},
    {"uniform, rows over a chunk", {4099, 37}, SUMS_KINDS[0].value},
    {"dyadic", {17, 9000}, SUMS_KINDS[1].value},
    {"faint", {3, 20000}, SUMS_KINDS[3].value},
    {"sparse with peaks", {1000, 300}, SUMS_KINDS[4].value},
    {"tiny", {7, 3}, SUMS_KINDS[0].value},
};

TEST_P(OutlineSums, SplitBetweenTwoThreadsMatchesThePlainLoop) {
  const float peak = 2.0f;
  for (const SplitKind& kind : SPLIT_KINDS) {
    const auto [w, h] = kind.shape;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::vector<float> raw = map_of(kind.value, count, static_cast<std::uint32_t>(count + 5));
    const auto [sum, sum_sq] = plain_sums(raw, peak);
    const int blocks = (w + 15) / 16;
    std::vector<float> maxima(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(h), -1.0f);
    std::vector<float> want_maxima(maxima.size());
    scan_edge_map(raw.data(), w, h, peak, want_maxima.data());
    SplitEdgeScan scan(raw.data(), w, h, peak, maxima.data());
    // Second part first: it must not rely on the first part's result.
    scan.second_part();
    scan.first_part();
    const EdgeSums sums = scan.finish();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sums.sum), std::bit_cast<std::uint32_t>(sum)) << kind.name;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sums.sum_sq), std::bit_cast<std::uint32_t>(sum_sq)) << kind.name;
    EXPECT_EQ(maxima, want_maxima) << kind.name;
  }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, OutlineSums, ::testing::Values(true, false));

}  // namespace
}  // namespace quib
