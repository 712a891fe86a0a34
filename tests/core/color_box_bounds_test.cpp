// The CIEDE2000 bounds over whole boxes of RGB colours, which let the palette lookup settle a
// cell's candidates once for all its colours. A box that misses one of its colours, or a bound
// that is wrong for one colour of a box, can change a conversion, so both are checked against
// every colour of many boxes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "quibcore/color/ciede2000_box_bounds.h"
#include "quibcore/color/metric_distance.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

MetricColor lab_of(std::uint32_t packed) { return make_metric_color(ColorMetric::Ciede2000, packed); }

// Every colour of the box with low corner `low` and the given side.
std::vector<std::uint32_t> box_colors(std::uint32_t low, std::uint32_t side) {
  std::vector<std::uint32_t> colors;
  for (std::uint32_t b = 0; b < side; ++b) {
    for (std::uint32_t g = 0; g < side; ++g) {
      for (std::uint32_t r = 0; r < side; ++r) {
        colors.push_back(low + r + (g << 8) + (b << 16));
      }
    }
  }
  return colors;
}

bool holds(const LabBox& box, const MetricColor& c) {
  return c.x >= box.l_lo && c.x <= box.l_hi && c.y >= box.a_lo && c.y <= box.a_hi && c.z >= box.b_lo &&
         c.z <= box.b_hi && c.w >= box.c_lo && c.w <= box.c_hi;
}

// Colours of the boxes of every `stride`-th aligned box of the cube that lie outside the box
// `make` computes for them.
template <class MakeBox>
std::size_t colours_outside(std::uint32_t side, std::uint32_t stride, MakeBox make) {
  const std::uint32_t per_channel = 256 / side;
  std::size_t outside = 0;
  for (std::uint32_t cell = 0; cell < per_channel * per_channel * per_channel; cell += stride) {
    const std::uint32_t low = (cell % per_channel) * side + ((cell / per_channel % per_channel) * side << 8) +
                              ((cell / per_channel / per_channel) * side << 16);
    const LabBox box = make(low, side);
    for (const std::uint32_t c : box_colors(low, side)) {
      if (!holds(box, lab_of(c)) && ++outside <= 3) {
        ADD_FAILURE() << "colour " << std::hex << c << " lies outside the box of " << low;
      }
    }
  }
  return outside;
}

TEST(LabBoxOfRgbBox, HoldsEveryColourOfTheBox) {
  // Strided: the whole cube at every side takes a few seconds (it holds too); the strides reach
  // every region of the cube.
  EXPECT_EQ(colours_outside(4, 11, lab_box_of_rgb_box), 0u);
  EXPECT_EQ(colours_outside(8, 5, lab_box_of_rgb_box), 0u);
  EXPECT_EQ(colours_outside(16, 3, lab_box_of_rgb_box), 0u);
}

// a* and b* do not take their extremes at the darkest and lightest corners; a box built from
// those two alone must be caught.
TEST(LabBoxOfRgbBox, CheckCatchesABoxFromTwoCorners) {
  const auto two_corners = [](std::uint32_t low, std::uint32_t side) {
    const Lab lo = rgb_to_lab(low);
    const Lab hi = rgb_to_lab(low + (side - 1) * 0x010101u);
    LabBox box;
    box.l_lo = lo.l;
    box.l_hi = hi.l;
    box.a_lo = std::min(lo.a, hi.a);
    box.a_hi = std::max(lo.a, hi.a);
    box.b_lo = std::min(lo.b, hi.b);
    box.b_hi = std::max(lo.b, hi.b);
    box.c_lo = 0.0f;
    box.c_hi = 1000.0f;
    return box;
  };
  testing::TestPartResultArray reports;
  std::size_t outside = 0;
  {
    testing::ScopedFakeTestPartResultReporter swallow(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reports);
    outside = colours_outside(4, 101, two_corners);
  }
  EXPECT_GT(outside, 0u);
}

// Boxes aimed at the bounds' weak spots (greys whose a*b* rectangle holds the origin, b* either
// side of 0, the blue hues where the rotation term is largest, black and white, saturated
// corners) and random ones, of sides 2, 4 and 8.
std::vector<std::pair<std::uint32_t, std::uint32_t>> test_boxes() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> boxes;
  for (const std::uint32_t low : {0x000000u, 0x7C7C7Cu, 0xFCFCFCu, 0x8080F8u, 0x4040C0u, 0xF80000u, 0x00F800u,
                                  0x0000F8u, 0x3C2C5Cu, 0x6870A0u, 0xA0A0A4u}) {
    for (const std::uint32_t side : {2u, 4u, 8u}) {
      const std::uint32_t mask = (0xFFu & ~(side - 1)) * 0x010101u;
      boxes.emplace_back(low & mask, side);
    }
  }
  std::mt19937 rng(2718u);
  std::uniform_int_distribution<std::uint32_t> byte(0, 255);
  for (int i = 0; i < 60; ++i) {
    const std::uint32_t side = 2u << (i % 3);
    const std::uint32_t mask = (0xFFu & ~(side - 1)) * 0x010101u;
    boxes.emplace_back((byte(rng) | (byte(rng) << 8) | (byte(rng) << 16)) & mask, side);
  }
  return boxes;
}

// Entries: the 256-colour palette and random L*a*b* colours, a few of them grey.
std::vector<MetricColor> test_entries() {
  std::vector<MetricColor> entries;
  for (const PaletteEntry& e : ansi256_palette()) {
    entries.push_back(lab_of(entry_rgb(e)));
  }
  std::mt19937 rng(1618u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 120; ++i) {
    const float chroma = i % 10 == 0 ? 0.0f : 120.0f * unit(rng);
    const float hue = 6.2831855f * unit(rng);
    const float a = chroma * std::cos(hue);
    const float b = chroma * std::sin(hue);
    entries.push_back(MetricColor{100.0f * unit(rng), a, b, std::sqrt(a * a + b * b)});
  }
  return entries;
}

TEST(Ciede2000BoxRange, EnclosesTheFormulaForEveryColourOfTheBox) {
  const std::vector<MetricColor> entries = test_entries();
  std::size_t failures = 0;
  std::size_t near_in_hue = 0;
  std::size_t hue_narrowed = 0;
  for (const auto& [low, side] : test_boxes()) {
    const LabBox box = lab_box_of_rgb_box(low, side);
    const Ciede2000HueFrame frame = ciede2000_hue_frame(box);
    std::vector<MetricColor> samples;
    for (const std::uint32_t c : box_colors(low, side)) {
      samples.push_back(lab_of(c));
    }
    for (const MetricColor& e : entries) {
      const Ciede2000HueWeights hue = ciede2000_box_hue_weights(box, frame, e.y, e.z, e.w);
      // Pairs of clearly chromatic colours within 20 degrees of hue, where T matters most.
      if (e.w > 20.0f && box.c_lo > 20.0f && frame.x * e.y + frame.y * e.z > 0.94f * std::hypot(frame.x, frame.y) * e.w) {
        ++near_in_hue;
        hue_narrowed += hue.t_hi - hue.t_lo < 0.3f ? 1u : 0u;
      }
      const DistanceRange any = ciede2000_sq_box_range(box, e.x, e.y, e.z, e.w);
      const DistanceRange by_hue = ciede2000_sq_box_range(box, e.x, e.y, e.z, e.w, hue);
      for (const MetricColor& s : samples) {
        const float exact = metric_distance<ColorMetric::Ciede2000>(s, e);
        const bool inside =
            any.lower <= exact && exact <= any.upper && by_hue.lower <= exact && exact <= by_hue.upper;
        if (!inside && ++failures <= 5) {
          ADD_FAILURE() << "box " << std::hex << low << std::dec << " side " << side << ", entry " << e.x << ","
                        << e.y << "," << e.z << ", sample " << s.x << "," << s.y << "," << s.z << ": exact "
                        << exact << ", any hue " << any.lower << " to " << any.upper << ", by hue " << by_hue.lower
                        << " to " << by_hue.upper;
        }
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  // The hue weights only pay when they narrow T for pairs of similar hue.
  EXPECT_GT(hue_narrowed, near_in_hue * 2 / 3) << hue_narrowed << " of " << near_in_hue;
}

// Hue weights claiming more than the pairs allow must give bounds the formula breaks somewhere
// among the boxes and entries above, or the check could not catch a slip in them.
TEST(Ciede2000BoxRange, CheckCatchesHueWeightsThatClaimTooMuch) {
  struct Slip {
    const char* name;
    void (*apply)(Ciede2000HueWeights&);
  };
  const Slip slips[] = {
      {"rotation term always lowering", [](Ciede2000HueWeights& w) { w.turn = w.turn == 0.0f ? 1.0f : w.turn; }},
      {"rotation term always raising", [](Ciede2000HueWeights& w) { w.turn = w.turn == 0.0f ? -1.0f : w.turn; }},
      {"T at its middle", [](Ciede2000HueWeights& w) { w.t_lo = w.t_hi = (w.t_lo + w.t_hi) / 2.0f; }},
      {"hue difference at its least", [](Ciede2000HueWeights& w) { w.half_sin_hi = w.half_sin_lo; }},
  };
  const std::vector<MetricColor> entries = test_entries();
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> boxes = test_boxes();
  // Whether some colour of some box breaks the slipped bounds of some entry.
  const auto breaks = [&](const Slip& slip) {
    for (const auto& [low, side] : boxes) {
      const LabBox box = lab_box_of_rgb_box(low, side);
      const Ciede2000HueFrame frame = ciede2000_hue_frame(box);
      const std::vector<std::uint32_t> colors = box_colors(low, side);
      for (const MetricColor& e : entries) {
        Ciede2000HueWeights hue = ciede2000_box_hue_weights(box, frame, e.y, e.z, e.w);
        slip.apply(hue);
        const DistanceRange range = ciede2000_sq_box_range(box, e.x, e.y, e.z, e.w, hue);
        for (const std::uint32_t c : colors) {
          const float exact = metric_distance<ColorMetric::Ciede2000>(lab_of(c), e);
          if (!(range.lower <= exact && exact <= range.upper)) {
            return true;
          }
        }
      }
    }
    return false;
  };
  for (const Slip& slip : slips) {
    EXPECT_TRUE(breaks(slip)) << slip.name;
  }
}

}  // namespace
}  // namespace quib
