/*
 * Checks the single-pair colour distances and the plain nearest-entry search against fixed
 * expected values. CIEDE2000 is compared, both ways round, with published pairs, and CIE94 with
 * precomputed squared values in which the order of the two colours changes the result. Each metric
 * is then run on fixed colours over the 16- and 256-colour palettes. Further tests cover
 * quantisation, clamping and NaN samples, ties between repeated colours, index fields that differ
 * from positions, empty palettes and a hue-blind luma metric.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quibcore/color/metric_distance.h"
#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

// Two L*a*b* colours and the value expected for them: a plain distance in the CIEDE2000 table,
// which is compared with a square root, but a squared distance in the CIE94 cases, which are
// compared with cie94_sq directly.
struct LabPair {
  Lab x1;
  Lab x2;
  float expected;
};

// Sharma, Wu and Dalal (2005), "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations": all 34 published pairs.
const std::vector<LabPair> kSharmaPairs = {
    {{50.0000f, 2.6772f, -79.7751f}, {50.0000f, 0.0000f, -82.7485f}, 2.0425f},
    {{50.0000f, 3.1571f, -77.2803f}, {50.0000f, 0.0000f, -82.7485f}, 2.8615f},
    {{50.0000f, 2.8361f, -74.0200f}, {50.0000f, 0.0000f, -82.7485f}, 3.4412f},
    {{50.0000f, -1.3802f, -84.2814f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000f},
    {{50.0000f, -1.1848f, -84.8006f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000f},
    {{50.0000f, -0.9009f, -85.5211f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000f},
    {{50.0000f, 0.0000f, 0.0000f}, {50.0000f, -1.0000f, 2.0000f}, 2.3669f},
    {{50.0000f, -1.0000f, 2.0000f}, {50.0000f, 0.0000f, 0.0000f}, 2.3669f},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0009f}, 7.1792f},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0010f}, 7.1792f},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0011f}, 7.2195f},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0012f}, 7.2195f},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0009f, -2.4900f}, 4.8045f},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0010f, -2.4900f}, 4.8045f},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0011f, -2.4900f}, 4.7461f},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 0.0000f, -2.5000f}, 4.3065f},
    {{50.0000f, 2.5000f, 0.0000f}, {73.0000f, 25.0000f, -18.0000f}, 27.1492f},
    {{50.0000f, 2.5000f, 0.0000f}, {61.0000f, -5.0000f, 29.0000f}, 22.8977f},
    {{50.0000f, 2.5000f, 0.0000f}, {56.0000f, -27.0000f, -3.0000f}, 31.9030f},
    {{50.0000f, 2.5000f, 0.0000f}, {58.0000f, 24.0000f, 15.0000f}, 19.4535f},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.1736f, 0.5854f}, 1.0000f},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2972f, 0.0000f}, 1.0000f},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 1.8634f, 0.5757f}, 1.0000f},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2592f, 0.3350f}, 1.0000f},
    {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644f},
    {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630f},
    {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.8731f},
    {{35.0831f, -44.1164f, 3.7933f}, {35.0232f, -40.0716f, 1.5901f}, 1.8645f},
    {{22.7233f, 20.0904f, -46.6940f}, {23.0331f, 14.9730f, -42.5619f}, 2.0373f},
    {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 1.4146f},
    {{90.8027f, -2.0831f, 1.4410f}, {91.1528f, -1.6435f, 0.0447f}, 1.4441f},
    {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381f},
    {{6.7747f, -0.2908f, -2.4247f}, {5.8714f, -0.0985f, -2.2286f}, 0.6377f},
    {{2.0776f, 0.0795f, -1.1350f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082f},
};

// ciede2000_sq returns the squared distance, so the root is taken before comparing with a
// tolerance of 0.001. The message counts pairs from 1 so they match the table's own numbering.
TEST(Ciede2000, MatchesSharmaTestData) {
  for (std::size_t i = 0; i < kSharmaPairs.size(); ++i) {
    const LabPair& p = kSharmaPairs[i];
    const float d = std::sqrt(ciede2000_sq(p.x1, p.x2));
    EXPECT_NEAR(d, p.expected, 1e-3f) << "pair " << i + 1;
    // The formula is symmetric; single precision keeps it so to well under the published digits.
    EXPECT_NEAR(std::sqrt(ciede2000_sq(p.x2, p.x1)), p.expected, 1e-3f) << "pair " << i + 1 << " swapped";
  }
}

// EXPECT_EQ rather than EXPECT_NEAR, so identical colours must give exactly zero, not merely a
// small float.
TEST(Ciede2000, NeutralPairsHaveOnlyLightnessDifference) {
  EXPECT_EQ(ciede2000_sq(Lab{50.0f, 0.0f, 0.0f}, Lab{50.0f, 0.0f, 0.0f}), 0.0f);
  // At L' mean 50, SL = 1, so two greys differ by exactly their lightness.
  EXPECT_NEAR(std::sqrt(ciede2000_sq(Lab{45.0f, 0.0f, 0.0f}, Lab{55.0f, 0.0f, 0.0f})), 10.0f, 1e-4f);
}

// Squared CIE94 (graphic arts) from an independent double-precision evaluation; the first value is
// the square of Sharma's published 1.3950. The first colour is the reference, so order matters.
TEST(Cie94, MatchesReferenceAndWeighsByTheReferenceChroma) {
  const std::vector<LabPair> cases = {
      {{50.0f, 2.6772f, -79.7751f}, {50.0f, 0.0f, -82.7485f}, 1.946133f},
      {{50.0f, 0.0f, -82.7485f}, {50.0f, 2.6772f, -79.7751f}, 1.864004f},
      {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.684695f},
      {{50.0f, 2.5f, 0.0f}, {73.0f, 25.0f, -18.0f}, 1203.338043f},
      {{73.0f, 25.0f, -18.0f}, {50.0f, 2.5f, 0.0f}, 683.286616f},
      {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 2.030377f},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The tolerance is relative: 1e-4 of the expected value, about 0.12 on 1203.34 but about
    // 0.0002 on 1.95, so large and small distances are held to the same number of digits.
    EXPECT_NEAR(cie94_sq(cases[i].x1, cases[i].x2), cases[i].expected, cases[i].expected * 1e-4f) << i;
  }
  // Same chroma, different hue: the negative-clamped hue term still separates them.
  EXPECT_GT(cie94_sq(Lab{50.0f, 10.0f, 0.0f}, Lab{50.0f, 0.0f, 10.0f}), 0.0f);
}

// One sample colour with the slot expected under each metric. expect_nearest reads by_metric[m]
// for every m below COLOR_METRIC_COUNT, so each row needs at least that many entries, in ordinal
// order.
struct NearestCase {
  Rgb8 color;
  std::vector<int> by_metric;  // expected slot, indexed by the ColorMetric ordinal
};

// Expected slots from an independent double-precision implementation of the eleven metrics,
// restricted to colours whose best and second-best distinct colours are well apart.
const std::vector<NearestCase> kVgaCases = {
    {{200, 30, 40}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8}},
    {{30, 120, 200}, {3, 3, 3, 3, 3, 8, 8, 9, 9, 9, 6}},
    {{250, 200, 20}, {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 10}},
    {{90, 60, 30}, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 5}},
    {{140, 140, 150}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 12}},
    {{20, 200, 120}, {3, 3, 3, 3, 3, 2, 7, 2, 2, 3, 12}},
    {{180, 90, 200}, {13, 7, 7, 13, 13, 5, 5, 13, 5, 13, 12}},
    {{60, 60, 200}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 5}},
    {{240, 160, 160}, {7, 7, 7, 7, 7, 7, 7, 12, 7, 7, 10}},
    {{10, 40, 20}, {0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 1}},
    {{120, 200, 240}, {7, 11, 11, 7, 11, 3, 7, 3, 7, 11, 10}},
    {{210, 120, 40}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 12, 12}},
};

// The same twelve colours as kVgaCases in the same order, so a row here and the row at the same
// position there describe one colour on both palettes.
const std::vector<NearestCase> kAnsi256Cases = {
    {{200, 30, 40}, {160, 160, 160, 160, 160, 124, 160, 160, 160, 160, 129}},
    {{30, 120, 200}, {32, 32, 32, 32, 32, 32, 32, 32, 32, 31, 34}},
    {{250, 200, 20}, {220, 220, 220, 220, 220, 220, 220, 220, 220, 220, 216}},
    {{90, 60, 30}, {238, 237, 237, 238, 237, 95, 238, 94, 238, 238, 92}},
    {{140, 140, 150}, {245, 246, 245, 245, 245, 245, 245, 245, 245, 245, 42}},
    {{20, 200, 120}, {42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 41}},
    {{180, 90, 200}, {134, 134, 134, 134, 134, 134, 134, 134, 134, 134, 101}},
    {{60, 60, 200}, {9, 62, 62, 9, 62, 63, 56, 21, 56, 9, 25}},
    {{240, 160, 160}, {217, 217, 217, 217, 217, 217, 217, 217, 217, 217, 147}},
    {{10, 40, 20}, {234, 234, 233, 234, 234, 235, 235, 235, 235, 234, 21}},
    {{120, 200, 240}, {117, 117, 117, 117, 117, 117, 117, 117, 81, 117, 212}},
    {{210, 120, 40}, {172, 172, 172, 172, 172, 130, 166, 166, 172, 172, 245}},
};

// Each 8-bit colour is turned into a float sample by dividing by 255, so it quantises back to the
// same levels, and is then searched under every metric in turn. The expected int is widened to the
// search's 64-bit return type for the comparison.
void expect_nearest(const std::vector<NearestCase>& cases, const Palette& palette) {
  for (const NearestCase& c : cases) {
    const Rgbf color{c.color.r / 255.0f, c.color.g / 255.0f, c.color.b / 255.0f};
    for (int m = 0; m < COLOR_METRIC_COUNT; ++m) {
      const auto metric = static_cast<ColorMetric>(m);
      EXPECT_EQ(nearest_palette_index(color, palette, metric), static_cast<std::uint64_t>(c.by_metric[m]))
          << "colour " << int(c.color.r) << "," << int(c.color.g) << "," << int(c.color.b) << " metric "
          << color_metric_label(metric);
    }
  }
}

// Every case under every metric, so one call checks 12 times 11 results per palette.
TEST(NearestPaletteIndex, AgreesWithReferenceOnVga) { expect_nearest(kVgaCases, vga16_palette()); }
TEST(NearestPaletteIndex, AgreesWithReferenceOn256) { expect_nearest(kAnsi256Cases, ansi256_palette()); }

// A float sample, possibly outside 0..1 or NaN, and the index the plain search must return for it
// under the Rgb metric.
struct RgbMetricCase {
  Rgbf color;
  std::uint64_t expected;
};

// Under the plain Rgb metric on 16 colours the expected slots follow from distances per channel.
// 127 is the mirror of 128: 43 from 170 and 42 from 85, so it goes to slot 8. Channels below 0 or
// above 1 are clamped to 0 and 255, so 5.0 acts as white. A NaN red channel with black elsewhere
// must give slot 0.
TEST(NearestPaletteIndex, QuantisesClampsAndPicksVgaGreys) {
  const std::vector<RgbMetricCase> cases = {
      {{1.0f, 1.0f, 1.0f}, 15},
      {{170 / 255.0f, 170 / 255.0f, 170 / 255.0f}, 7},
      {{128 / 255.0f, 128 / 255.0f, 128 / 255.0f}, 7},  // 42 per channel from 170, 43 from 85
      {{127 / 255.0f, 127 / 255.0f, 127 / 255.0f}, 8},
      {{0.5f, 0.5f, 0.5f}, 7},  // 127.5 rounds up to 128
      {{100 / 255.0f, 100 / 255.0f, 100 / 255.0f}, 8},
      {{-3.0f, -0.1f, 2.0f}, 1},  // (0, 0, 255): 85 from slot 1 on one channel, from slot 9 on two
      {{5.0f, 5.0f, 5.0f}, 15},
      {{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest_palette_index(c.color, vga16_palette(), ColorMetric::Rgb), c.expected)
        << c.color.r << "," << c.color.g << "," << c.color.b;
  }
}

// Ties between entries of one colour must go to the earlier entry under every metric, not just
// those whose arithmetic makes a tie obvious.
TEST(NearestPaletteIndex, RepeatedColoursGiveTheLowerSlotForEveryMetric) {
  const Palette& p = ansi256_palette();
  for (int m = 0; m < COLOR_METRIC_COUNT; ++m) {
    const auto metric = static_cast<ColorMetric>(m);
    // Black is slot 0 and 16, white is slot 15 and 231.
    EXPECT_EQ(nearest_palette_index(Rgbf{0.0f, 0.0f, 0.0f}, p, metric), 0u) << color_metric_label(metric);
    EXPECT_EQ(nearest_palette_index(Rgbf{1.0f, 1.0f, 1.0f}, p, metric), 15u) << color_metric_label(metric);
  }
}

// Positions 1 and 2 share a colour but carry index fields 4 and 2, so the result shows both which
// entry won and that its field, not its position, is returned. 0.8 quantises to 204, 4 from 200
// and 204 from 0, so the first red entry wins and 4 comes back. Black matches position 0, whose
// field is 9.
TEST(NearestPaletteIndex, ReturnsTheIndexFieldOfTheFirstBestEntry) {
  // Entry order, not the index field, breaks the tie.
  const Palette custom = {make_palette_entry(9, 0, 0, 0, false), make_palette_entry(4, 200, 0, 0, false),
                          make_palette_entry(2, 200, 0, 0, false)};
  for (int m = 0; m < COLOR_METRIC_COUNT; ++m) {
    const auto metric = static_cast<ColorMetric>(m);
    EXPECT_EQ(nearest_palette_index(Rgbf{0.8f, 0.0f, 0.0f}, custom, metric), 4u) << color_metric_label(metric);
    EXPECT_EQ(nearest_palette_index(Rgbf{0.0f, 0.0f, 0.0f}, custom, metric), 9u) << color_metric_label(metric);
  }
  // An empty palette has nothing to compare, and the search must then return 0 rather than fail.
  EXPECT_EQ(nearest_palette_index(Rgbf{0.5f, 0.5f, 0.5f}, Palette{}, ColorMetric::Ciede2000), 0u);
}

// Only luma counts, so the two greys of luma 100 are equally near any sample, and the first of
// them, index 1, must win wherever the greys beat black.
TEST(NearestPaletteIndex, LumaIgnoresHue) {
  // Two entries of equal luma: the first wins whatever the sample's hue.
  const Palette p = {make_palette_entry(0, 0, 0, 0, false), make_palette_entry(1, 100, 100, 100, false),
                     make_palette_entry(2, 100, 100, 100, false)};
  // Pure red has luma 76.2, which is 23.8 from the greys and 76.2 from black, so the first grey
  // wins.
  EXPECT_EQ(nearest_palette_index(Rgbf{1.0f, 0.0f, 0.0f}, p, ColorMetric::Luma), 1u);  // luma 76.2
  // Pure blue has luma 29.1, which is 29.1 from black and 70.9 from the greys, so black wins.
  EXPECT_EQ(nearest_palette_index(Rgbf{0.0f, 0.0f, 1.0f}, p, ColorMetric::Luma), 0u);  // luma 29.1
}

}  // namespace
}  // namespace quib
