// The L*a*b* box of an RGB cube and the CIEDE2000 bounds over it, from which the palette lookup
// decides which entries can be nearest anywhere in a cube. A box that misses one colour, or a
// bound that misses one distance, can change a conversion, so both are checked on every colour
// of many cubes: spread over the whole cube of colours, plus black, white and the dark colours
// where lab_f turns from a line into a cube root.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quibcore/color/lab_box.h"
#include "quibcore/color/metric_bounds.h"
#include "quibcore/color/metric_distance.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

struct Cube {
  Rgb8 low;
  Rgb8 high;
};

// Every `stride`-th cube of the given side in packed order, and the cubes at black, white and
// the knee of lab_f (linear channels around 0.0089, 8-bit levels near 25).
std::vector<Cube> sample_cubes(int side, int stride) {
  std::vector<Cube> cubes;
  const int per_channel = 256 / side;
  const int count = per_channel * per_channel * per_channel;
  const auto cube_at = [&](int r, int g, int b) {
    const auto level = [&](int i) { return static_cast<std::uint8_t>(i * side); };
    const auto top = [&](int i) { return static_cast<std::uint8_t>(i * side + side - 1); };
    return Cube{Rgb8{level(r), level(g), level(b)}, Rgb8{top(r), top(g), top(b)}};
  };
  for (int i = 0; i < count; i += stride) {
    cubes.push_back(cube_at(i % per_channel, (i / per_channel) % per_channel, i / (per_channel * per_channel)));
  }
  const int last = per_channel - 1;
  const int knee = 24 / side;
  for (const auto& [r, g, b] : {std::array{0, 0, 0}, std::array{last, last, last}, std::array{knee, knee, knee},
                                std::array{knee, 0, last}, std::array{0, knee, 0}, std::array{last, 0, knee}}) {
    cubes.push_back(cube_at(r, g, b));
  }
  return cubes;
}

template <class F>
void for_each_colour(const Cube& cube, F&& f) {
  for (int r = cube.low.r; r <= cube.high.r; ++r) {
    for (int g = cube.low.g; g <= cube.high.g; ++g) {
      for (int b = cube.low.b; b <= cube.high.b; ++b) {
        f(pack_rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)));
      }
    }
  }
}

class LabBoxTest : public testing::TestWithParam<int> {};

// The box holds every colour's coordinates, and is not much wider than they are: the lookup's
// candidate lists are only short when the box is tight.
TEST_P(LabBoxTest, HoldsEveryColourOfTheCubeAndLittleMore) {
  const int side = GetParam();
  for (const Cube& cube : sample_cubes(side, side == 8 ? 97 : 701)) {
    const LabBox box = lab_box_of_cube(cube.low, cube.high);
    LabBox seen{1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f};
    for_each_colour(cube, [&](std::uint32_t packed) {
      const MetricColor c = make_metric_color(ColorMetric::Ciede2000, packed);
      seen = LabBox{std::min(seen.l_low, c.x), std::max(seen.l_high, c.x), std::min(seen.a_low, c.y),
                    std::max(seen.a_high, c.y), std::min(seen.b_low, c.z), std::max(seen.b_high, c.z),
                    std::min(seen.c_low, c.w), std::max(seen.c_high, c.w)};
    });
    const std::string where = "cube from " + std::to_string(pack_rgb(cube.low));
    EXPECT_LE(box.l_low, seen.l_low) << where;
    EXPECT_GE(box.l_high, seen.l_high) << where;
    EXPECT_LE(box.a_low, seen.a_low) << where;
    EXPECT_GE(box.a_high, seen.a_high) << where;
    EXPECT_LE(box.b_low, seen.b_low) << where;
    EXPECT_GE(box.b_high, seen.b_high) << where;
    EXPECT_LE(box.c_low, seen.c_low) << where;
    EXPECT_GE(box.c_high, seen.c_high) << where;
    EXPECT_LT(seen.l_low - box.l_low + box.l_high - seen.l_high, 0.01f) << where;
    // Wider a little over the cube's own spread (the cube root bends most on dark cubes).
    EXPECT_LT(seen.a_low - box.a_low + box.a_high - seen.a_high, 0.5f + 0.3f * (seen.a_high - seen.a_low)) << where;
    EXPECT_LT(seen.b_low - box.b_low + box.b_high - seen.b_high, 0.5f + 0.3f * (seen.b_high - seen.b_low)) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, LabBoxTest, testing::Values(8, 4));

// Every colour of the sampled cubes against every entry of both palettes, plus an entry with a*
// and b* exactly nil (no hue at all, which the formula treats apart).
TEST(Ciede2000BoxRange, EnclosesTheFormulaForEveryColourOfTheBox) {
  std::vector<MetricColor> entries;
  for (const Palette* palette : {&palette_for_profile(0), &ansi256_palette()}) {
    for (const PaletteEntry& e : *palette) {
      entries.push_back(make_metric_color(ColorMetric::Ciede2000, entry_rgb(e)));
    }
  }
  entries.push_back(MetricColor{50.0f, 0.0f, 0.0f, 0.0f});
  std::size_t misses = 0;
  for (const Cube& cube : sample_cubes(8, 1499)) {
    const LabBox box = lab_box_of_cube(cube.low, cube.high);
    for (const MetricColor& entry : entries) {
      const DistanceRange range = ciede2000_sq_box_range(box, entry);
      for_each_colour(cube, [&](std::uint32_t packed) {
        const float d = metric_distance<ColorMetric::Ciede2000>(make_metric_color(ColorMetric::Ciede2000, packed),
                                                                entry);
        if (!(range.lower <= d && d <= range.upper) && ++misses <= 5) {
          ADD_FAILURE() << "colour " << packed << ", entry " << entry.x << "," << entry.y << "," << entry.z
                        << ": " << d << " outside " << range.lower << ".." << range.upper;
        }
      });
    }
  }
  EXPECT_EQ(misses, 0u);
}

// The coarse bound over a box, which thins the palette first, stays under the exact one.
TEST(Ciede2000BoxRange, CoarseBoxBoundStaysUnderTheRange) {
  for (const Cube& cube : sample_cubes(8, 499)) {
    const LabBox box = lab_box_of_cube(cube.low, cube.high);
    for (const PaletteEntry& e : ansi256_palette()) {
      const MetricColor entry = make_metric_color(ColorMetric::Ciede2000, entry_rgb(e));
      const float coarse = ciede2000_sq_box_lower_bound(box, ciede2000_box_inverse_sl(box), entry.x, entry.y,
                                                        entry.z, entry.w, ciede2000_inverse_sl(entry.x));
      float least = 1e30f;
      for_each_colour(cube, [&](std::uint32_t packed) {
        least = std::min(least, metric_distance<ColorMetric::Ciede2000>(
                                    make_metric_color(ColorMetric::Ciede2000, packed), entry));
      });
      ASSERT_LE(coarse, least) << "cube from " << pack_rgb(cube.low) << ", entry " << e.index;
    }
  }
}

}  // namespace
}  // namespace quib
