// The streamed box filter against the two-pass definition, on random maps of awkward sizes, at
// several thread counts and on the plain and the wide vector paths. The rows come from a source
// that leaves NaN outside the columns it was asked for, so a read past them shows up as a mismatch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "prerender_images.h"
#include "prerender_size_cases.h"
#include "quibcore/prerender/box_blur_plain.h"
#include "quibcore/prerender/box_stream.h"

namespace quib {
namespace {

FloatMap random_map(int w, int h, std::uint32_t seed) {
  FloatMap map(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (float& v : map) {
    seed = seed * 1664525u + 1013904223u;
    // Values of mixed magnitude, so the running sums round differently from any regrouping.
    v = static_cast<float>(seed >> 8) / 16777216.0f * ((seed & 3u) == 0 ? 900.0f : 1.0f) - 0.25f;
  }
  return map;
}

using plain::PoisonedSource;

using Case = test::SizeCase;
using BoxStreamOnRandomMaps = test::SizeCaseTest;

TEST_P(BoxStreamOnRandomMaps, MatchesTwoPassDefinition) {
  const auto [w, h, workers, wide] = GetParam();
  const FloatMap map = random_map(w, h, static_cast<std::uint32_t>(w * 7 + h));
  const std::size_t uw = static_cast<std::size_t>(w);
  // Radius 40 reaches past every side of the smaller maps.
  for (int r : {0, 1, 2, 7, 40}) {
    const FloatMap want = test::reference_box(map, w, h, r);
    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " r " + std::to_string(r);
    FloatMap got(map.size(), -9.0f);
    box_stream::box_streamed(box_stream::PlaneSource{map.data(), uw}, box_stream::StoreSink{got.data(), uw, false},
                             w, h, r);
    ASSERT_EQ(got, want) << what;
    FloatMap made(map.size(), -9.0f);
    box_stream::box_streamed(PoisonedSource{map.data(), uw}, box_stream::StoreSink{made.data(), uw, false}, w, h,
                             r);
    ASSERT_EQ(made, want) << what << " from made rows";
  }
}

// Two filters in a row in one sweep: both filters' results and the intermediate map the sink is
// handed must be those of two separate two-pass filters.
TEST_P(BoxStreamOnRandomMaps, ChainMatchesTwoFiltersInARow) {
  const auto [w, h, workers, wide] = GetParam();
  const FloatMap map = random_map(w, h, static_cast<std::uint32_t>(w * 3 + h * 5));
  const std::size_t uw = static_cast<std::size_t>(w);
  struct Capture {
    FloatMap* first;
    FloatMap* second;
    FloatMap* mid;
    std::size_t w;
    float operator()(int y, std::size_t x0, const float* const* v, std::size_t n, const float* m) const {
      const std::size_t at = static_cast<std::size_t>(y) * w + x0;
      for (std::size_t f = 0; f < n; ++f) {
        (*first)[at + f] = v[0][f];
        (*second)[at + f] = v[1][f];
        (*mid)[at + f] = m[f];
      }
      return v[0][0] + 100.0f;
    }
  };
  struct Chain {
    int r;
    box_stream::Radii<2> radii;
  };
  for (const Chain c : {Chain{2, {2, 7}}, Chain{2, {6, 0}}, Chain{0, {1, 40}}}) {
    const FloatMap mid_want = test::reference_box(map, w, h, c.r);
    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " r " + std::to_string(c.r) + " then " +
                             std::to_string(c.radii[0]) + ", " + std::to_string(c.radii[1]);
    FloatMap first(map.size(), -9.0f), second(map.size(), -9.0f), mid(map.size(), -9.0f);
    const float best = box_stream::box_streamed_chain<2>(PoisonedSource{map.data(), uw}, c.r,
                                                         Capture{&first, &second, &mid, uw}, w, h, c.radii);
    ASSERT_EQ(mid, mid_want) << what;
    ASSERT_EQ(first, test::reference_box(mid_want, w, h, c.radii[0])) << what;
    ASSERT_EQ(second, test::reference_box(mid_want, w, h, c.radii[1])) << what;
    float want_best = 0.0f;
    for (int y = 0; y < h; ++y) {
      const int bands = std::clamp(w / 128, 1, workers);
      for (int t = 0; t < bands; ++t) {
        const std::size_t band_start = static_cast<std::size_t>(w) * static_cast<std::size_t>(t) / bands;
        want_best = std::max(want_best, first[static_cast<std::size_t>(y) * uw + band_start] + 100.0f);
      }
    }
    EXPECT_EQ(best, want_best) << what;
  }
}

// A sweep that writes the plane its own source reads must give the floats of one that writes
// another plane, however far the bands run ahead of each other; the source leaves NaN beyond the
// columns asked for, so a band reading a column its neighbour already rewrote shows up too.
TEST_P(BoxStreamOnRandomMaps, InPlaceMatchesSeparateOutput) {
  const auto [w, h, workers, wide] = GetParam();
  const FloatMap map = random_map(w, h, static_cast<std::uint32_t>(w * 11 + h * 3));
  const std::size_t uw = static_cast<std::size_t>(w);
  struct Store {
    const box_stream::InPlaceRows* rows;
    float operator()(int y, std::size_t x0, const float* v, std::size_t n) const {
      return rows->write(y, x0, n, [&](float* out, std::size_t at, std::size_t count) {
        return box_stream::lanes::copy_and_max(v + at, out, count);
      });
    }
    // As the sink of a chain: the second filter's row.
    float operator()(int y, std::size_t x0, const float* v, std::size_t n, const float*) const {
      return (*this)(y, x0, v, n);
    }
  };
  auto largest = [](const FloatMap& m) { return std::max(0.0f, *std::max_element(m.begin(), m.end())); };
  for (int r : {0, 1, 2, 7}) {
    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " r " + std::to_string(r);
    FloatMap plane = map;
    const auto rows = box_stream::InPlaceRows::for_box(plane.data(), w, h, r);
    const float best =
        box_stream::box_streamed(PoisonedSource{plane.data(), uw}, Store{&rows}, w, h, r, rows.tasks());
    rows.finish();
    const FloatMap want = test::reference_box(map, w, h, r);
    ASSERT_EQ(plane, want) << what;
    EXPECT_EQ(best, largest(want)) << what;
  }
  for (const auto& [r, reach] : {std::pair{2, 6}, std::pair{0, 1}, std::pair{3, 2}}) {
    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " r " + std::to_string(r) + " then " +
                             std::to_string(reach);
    FloatMap plane = map;
    const auto rows = box_stream::InPlaceRows::for_chain(plane.data(), w, h, r, reach);
    const float best = box_stream::box_streamed_chain<1>(PoisonedSource{plane.data(), uw}, r, Store{&rows}, w, h,
                                                         {reach}, rows.tasks());
    rows.finish();
    const FloatMap want = test::reference_box(test::reference_box(map, w, h, r), w, h, reach);
    ASSERT_EQ(plane, want) << what;
    EXPECT_EQ(best, largest(want)) << what;
  }
}

// Heights of 16 and more fill whole row groups and, past about 60, wrap the rings; widths of 256
// and more make several bands at two workers and more.
INSTANTIATE_TEST_SUITE_P(Sizes, BoxStreamOnRandomMaps,
                         ::testing::Values(Case{1, 1, 1}, Case{1, 40, 2}, Case{40, 1, 2}, Case{7, 16, 1},
                                           Case{23, 33, 2}, Case{257, 17, 2}, Case{300, 70, 2},
                                           Case{300, 48, 1, false}, Case{531, 75, 3}, Case{531, 35, 2, false},
                                           Case{1030, 16, 2}, Case{1030, 16, 1}));

}  // namespace
}  // namespace quib
