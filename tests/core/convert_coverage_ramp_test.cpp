#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/adaptive_sampling.h"
#include "quibcore/convert/conversion_context.h"
#include "quibcore/convert/coverage_ramp.h"
#include "quibcore/convert/mode_cells.h"

namespace quib {
namespace {

std::vector<CoverageRampEntry> toon_shades() {
  return {ramp_entries::TOON_SHADES.begin(), ramp_entries::TOON_SHADES.end()};
}

TEST(RampEntryScore, CoverageTemplateAndShape) {
  const std::vector<float> ones(4, 1.0f);
  EXPECT_FLOAT_EQ(ramp_entry_score(0xDB, 100, ones, 2, 2, 1.0f), 0.0f);
  // Upper half (template 0.875, 0.875, 0, 0) on the top half: 0.45 * 0.0625 + 0 + 1.35 * 0.25 / 4.
  const std::vector<float> top{1, 1, 0, 0};
  EXPECT_FLOAT_EQ(ramp_entry_score(0xDF, 50, top, 2, 2, 0.5f), 0.1125f);
  // Medium shade (0.5 everywhere) on a checker: only the shape error, 1.35 * 0.5.
  const std::vector<float> checker{1, 0, 1, 0};
  EXPECT_FLOAT_EQ(ramp_entry_score(0xB1, 50, checker, 2, 2, 0.5f), 0.675f);
  // Space against all ones: 0.45 + 1 + 1.35.
  EXPECT_FLOAT_EQ(ramp_entry_score(0x20, 0, ones, 2, 2, 1.0f), 2.8f);
  // No grid: no shape error.
  EXPECT_FLOAT_EQ(ramp_entry_score(0x20, 0, ones, 0, 2, 1.0f), 1.45f);
  // An untabulated grid reads the glyph directly: a solid block is solid on any grid.
  EXPECT_FLOAT_EQ(ramp_entry_score(0xDB, 100, std::vector<float>(9, 1.0f), 3, 3, 1.0f), 0.0f);
}

struct RampCase {
  const char* name;
  std::vector<float> pattern;
  std::vector<CoverageRampEntry> entries;
  std::size_t fg;
  std::size_t bg;
  CellAssignment expected;
};

TEST(ChooseCoverageRampCharacter, Cases) {
  const std::vector<CoverageRampEntry> disabled{{false, 0x20, 0}, {false, 0xDB, 100}};
  std::vector<CoverageRampEntry> thirteen(12, CoverageRampEntry{false, 0x20, 0});
  thirteen.push_back({true, 0xDB, 100});
  const std::vector<CoverageRampEntry> space_only{{true, 0x20, 0}};
  const RampCase cases[] = {
      {"disabled ramp, mostly F", {1, 1, 1, 0}, disabled, 3, 5, {0xDB, 3, 5}},
      {"disabled ramp, exactly half", {1, 1, 0, 0}, disabled, 3, 5, {0xDB, 3, 5}},
      {"disabled ramp, mostly B", {1, 0, 0, 0}, disabled, 3, 5, {0x20, 3, 5}},
      {"a 13th entry never counts", {0, 0, 0, 0}, thirteen, 3, 5, {0x20, 3, 5}},
      {"uniform, one colour", {1, 1, 1, 1}, toon_shades(), 3, 3, {0xDB, 3, 3}},
      // The inverted space already scores 0 at the first entry and is kept.
      {"uniform, two colours", {1, 1, 1, 1}, toon_shades(), 3, 5, {0x20, 5, 3}},
      {"F = B scores only the normal orientation", {1, 1, 1, 1}, space_only, 3, 3, {0x20, 3, 3}},
      {"top half", {1, 1, 0, 0}, toon_shades(), 3, 5, {0xDF, 3, 5}},
      {"left half inverted", {0, 1, 0, 1}, toon_shades(), 3, 5, {0xDD, 5, 3}},
      {"quarter", {0, 0, 0, 1}, toon_shades(), 3, 5, {0xB0, 3, 5}},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_coverage_ramp_character(c.pattern, 2, 2, c.entries, c.fg, c.bg), c.expected);
  }
}

TEST(ChooseCoverageRampCharacter, EqualScoresKeepTheEarlierEntry) {
  // The two half blocks score the same on a uniform pattern; the one listed first wins.
  const std::vector<CoverageRampEntry> halves{{true, 0xDD, 50}, {true, 0xDE, 50}};
  const std::vector<CoverageRampEntry> swapped{{true, 0xDE, 50}, {true, 0xDD, 50}};
  const std::vector<float> checker{1, 0, 0, 1};
  EXPECT_EQ(choose_coverage_ramp_character(checker, 2, 2, halves, 3, 3).code, 0xDD);
  EXPECT_EQ(choose_coverage_ramp_character(checker, 2, 2, swapped, 3, 3).code, 0xDE);
}

TEST(CoverageRampCell, RestrictedOutputsSwapShadesAndSolids) {
  const OutputProfile& dos = OUTPUT_PROFILES[PROFILE_DOS_ANSI];
  ConversionSettings settings;
  settings.use_ice = false;
  const NearestPaletteLookup lookup(vga16_palette(), ColorMetric::None);
  const ConversionContext context = make_conversion_context(dos, settings, {}, vga16_palette(), lookup);
  // All one bright colour: the inverted space wins, the solid rule makes it a block.
  EXPECT_EQ(coverage_ramp_assignment(context, {2, 2, SampleIndices(std::vector<std::size_t>(4, 14))}),
            (CellAssignment{0xDB, 14, 0}));
  // Three quarters blue, one quarter bright yellow: yellow cannot be a blink background, so the
  // pair is blue on blue, the pattern all ones, and the cell a solid blue block.
  const std::vector<std::size_t> quarter{1, 1, 1, 14};
  EXPECT_EQ(coverage_ramp_assignment(context, {2, 2, SampleIndices(quarter)}), (CellAssignment{0xDB, 1, 0}));
}

struct RefineCase {
  const char* name;
  std::vector<Rgbf> colors;
  std::vector<std::size_t> indices;
  bool expected;
};

TEST(AdaptiveSamplingShouldRefine, Cases) {
  const Rgbf grey{0.5f, 0.5f, 0.5f};
  // rgb_distance to grey: sqrt(0.11) * dz on blue, about 0.05 and 0.03.
  const Rgbf near_edge{0.5f, 0.5f, 0.5f + 0.1508f};
  const Rgbf close{0.5f, 0.5f, 0.5f + 0.0905f};
  const Rgbf far{1.0f, 0.0f, 0.0f};
  const RefineCase cases[] = {
      {"one colour", {grey, grey, grey, grey}, {7, 7, 7, 7}, false},
      {"three indices", {grey, grey, grey, grey}, {7, 8, 9, 7}, true},
      {"wide spread", {grey, grey, grey, far}, {7, 7, 7, 7}, true},
      {"clean split", {grey, grey, near_edge, near_edge}, {7, 7, 8, 8}, false},
      {"dominant", {grey, grey, grey, near_edge}, {7, 7, 7, 7}, false},
      {"diagonal edge above 0.75 thr", {grey, near_edge, near_edge, grey}, {7, 8, 8, 7}, true},
      {"diagonal edge below 0.75 thr", {grey, close, close, grey}, {7, 8, 8, 7}, false},
  };
  for (const RefineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(adaptive_sampling_should_refine(c.colors, c.indices, 0.3f, 0.5f), c.expected);
  }
}

TEST(AdaptiveSamplingShouldRefine, ThresholdFromPatternBias) {
  EXPECT_FLOAT_EQ(adaptive_spread_threshold(0.0f), 0.075f);
  EXPECT_FLOAT_EQ(adaptive_spread_threshold(1.0f), 0.045f);
  EXPECT_FLOAT_EQ(adaptive_spread_threshold(0.5f), 0.06f);
  EXPECT_FLOAT_EQ(adaptive_spread_threshold(-4.0f), 0.075f);
}

// The samplers skip the coarse lookups when the spread alone decides: then every set of indices
// must refine, and the spread must be the largest pairwise distance.
TEST(AdaptiveSamplingShouldRefine, SpreadAloneDecidesWhateverTheIndices) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int forced = 0;
  for (int round = 0; round < 2000; ++round) {
    const float base = unit(rng);
    const float reach = round % 2 == 0 ? 0.05f : 0.3f;
    std::vector<Rgbf> colors(round % 3 == 0 ? 16 : 4);
    for (Rgbf& c : colors) {
      c = {base + reach * unit(rng), base + reach * unit(rng), base + reach * unit(rng)};
    }
    float largest = 0.0f;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      for (std::size_t j = 0; j < colors.size(); ++j) {
        largest = std::max(largest, rgb_distance(colors[i], colors[j]));
      }
    }
    ASSERT_EQ(adaptive_color_spread(colors), largest);
    const float bias = unit(rng);
    if (!adaptive_spread_forces_refine(colors, bias)) {
      continue;
    }
    ++forced;
    // One index everywhere: dominant, no split; only the spread can ask for refinement.
    const std::vector<std::size_t> same(colors.size(), 3);
    EXPECT_TRUE(adaptive_sampling_should_refine(colors, same, 0.3f, bias)) << round;
  }
  EXPECT_GT(forced, 100);
}

}  // namespace
}  // namespace quib
