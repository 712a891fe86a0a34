#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

// The converter's cached lookup prunes its search for several metrics; it must still give the
// plain palette walk's answer, ties to the lower index included.
std::vector<std::uint32_t> probe_colours(const Palette& palette) {
  std::vector<std::uint32_t> colours;
  for (int r = 0; r < 256; r += 11) {
    for (int g = 0; g < 256; g += 11) {
      for (int b = 0; b < 256; b += 11) {
        colours.push_back(pack_rgb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
      }
    }
  }
  // Palette colours themselves (the 256 palette repeats some) and their nearest neighbours.
  for (const PaletteEntry& e : palette) {
    for (int d : {-1, 0, 1}) {
      const auto shift = [d](std::uint8_t c) { return std::uint8_t(std::clamp(int(c) + d, 0, 255)); };
      colours.push_back(pack_rgb(shift(e.r), e.g, e.b));
      colours.push_back(pack_rgb(e.r, e.g, shift(e.b)));
    }
  }
  return colours;
}

class PaletteSearchTest : public testing::TestWithParam<ColorMetric> {};

TEST_P(PaletteSearchTest, LookupAgreesWithThePlainWalk) {
  for (const Palette* palette : {&vga16_palette(), &ansi256_palette()}) {
    const NearestPaletteLookup lookup(*palette, GetParam());
    for (std::uint32_t colour : probe_colours(*palette)) {
      ASSERT_EQ(lookup.nearest_packed(colour), nearest_palette_index_packed(colour, *palette, GetParam()))
          << std::hex << colour << " on " << std::dec << palette->size() << " colours";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, PaletteSearchTest,
                         testing::Values(ColorMetric::Cie94, ColorMetric::Ciede2000, ColorMetric::None,
                                         ColorMetric::WeightedRgb, ColorMetric::Rgb, ColorMetric::Cie76));

}  // namespace
}  // namespace quib
