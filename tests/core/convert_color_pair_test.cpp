#include <gtest/gtest.h>

#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/convert/color_pair.h"

namespace quib {
namespace {

ColorRanking ranking_of(std::initializer_list<RankedColor> entries) {
  ColorRanking ranking;
  for (const RankedColor& e : entries) {
    ranking.push_back(e);
  }
  return ranking;
}

ConversionSettings settings_with_style(RenderStyleSettings style, bool use_ice) {
  ConversionSettings settings;
  settings.render_style = style;
  settings.use_ice = use_ice;
  return settings;
}

TEST(RankedColorCounts, CountDescendingThenIndexAscending) {
  const std::vector<std::size_t> samples{3, 3, 1, 1};
  EXPECT_EQ(ranked_color_counts(samples, 16), ranking_of({{1, 2}, {3, 2}}));
  const std::vector<std::size_t> mixed{5, 2, 5, 9, 2, 5, 0};
  EXPECT_EQ(ranked_color_counts(mixed, 16), ranking_of({{5, 3}, {2, 2}, {0, 1}, {9, 1}}));
  // Indices at or above the palette length are not counted.
  const std::vector<std::size_t> outside{20, 20, 20, 4};
  EXPECT_EQ(ranked_color_counts(outside, 16), ranking_of({{4, 1}}));
  EXPECT_TRUE(ranked_color_counts({}, 16).empty());
}

TEST(ChooseBackground, PairScoreAloneKeepsTheForegroundWhenItDominates) {
  // Without style weights: 7 scores 0.75 - 0.06 = 0.69, black 0.25.
  const ConversionSettings settings = settings_with_style({0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f}, true);
  const ColorRanking ranking = ranking_of({{7, 3}, {0, 1}});
  const std::size_t bg = choose_background_index(ranking, vga16_palette(), 1, 1, settings, 7);
  EXPECT_EQ(bg, 7u);
  EXPECT_EQ(ensure_distinct_background_index(CODE_MEDIUM_SHADE, 7, bg, ranking, vga16_palette(), true), 0u);
  EXPECT_EQ(ensure_distinct_background_index(CODE_SPACE, 7, bg, ranking, vga16_palette(), true), 7u);
  EXPECT_EQ(ensure_distinct_background_index(CODE_FULL_BLOCK, 7, bg, ranking, vga16_palette(), true), 7u);
}

TEST(ChooseBackground, RestrictedOutputsSkipBrightCandidates) {
  const ConversionSettings dos = settings_with_style({}, false);
  const ConversionSettings ice = settings_with_style({}, true);
  const Palette& vga = vga16_palette();
  // Only a bright colour was sampled: nothing can be scored, the fallback finds no dark index.
  EXPECT_EQ(choose_background_index(ranking_of({{9, 4}}), vga, 0, 0, dos, 9), 0u);
  // The same colour may sit behind text on iCE.
  EXPECT_EQ(choose_background_index(ranking_of({{9, 4}}), vga, 1, 1, ice, 9), 9u);
  // use_ice or a bright-capable background mode lifts the restriction on colour mode 0 too.
  EXPECT_EQ(choose_background_index(ranking_of({{9, 4}}), vga, 0, 0, ice, 9), 9u);
  EXPECT_EQ(choose_background_index(ranking_of({{9, 4}}), vga, 0, 1, dos, 9), 9u);
  // Bright yellow over blue with the default style: blue on DOS ANSI.
  const ColorRanking yellow_blue = ranking_of({{14, 12}, {1, 4}});
  EXPECT_EQ(choose_background_index(yellow_blue, vga, 0, 0, dos, 14), 1u);
  // On iCE the yellow itself scores higher (0.610 against 0.454 for blue, worked by hand).
  EXPECT_EQ(choose_background_index(yellow_blue, vga, 1, 1, ice, 14), 14u);
  EXPECT_EQ(choose_background_index({}, vga, 1, 1, ice, 0), 0u);
}

TEST(ChooseBackground, StyleWeightsSteerTheChoice) {
  const Palette& vga = vga16_palette();
  // Red and green sampled equally behind a bright red foreground (F = 12).
  const ColorRanking ranking = ranking_of({{2, 2}, {4, 2}});
  // The edge fade bonus pulls the dark twin of the bright foreground.
  EXPECT_EQ(choose_background_index(ranking, vga, 1, 1, settings_with_style({0, 0, 0, 0, 1.0f, 0}, true), 12), 4u);
  // A black candidate wins with a strong separator bias.
  const ColorRanking with_black = ranking_of({{2, 2}, {0, 2}});
  EXPECT_EQ(choose_background_index(with_black, vga, 1, 1, settings_with_style({0, 1.0f, 0, 0, 0, 0}, true), 7), 0u);
  // Equal scores keep the earlier candidate.
  EXPECT_EQ(choose_background_index(ranking_of({{3, 1}, {5, 1}}), vga, 1, 1, settings_with_style({0, 0, 0, 0, 0, 0}, true), 2),
            3u);
}

TEST(ClassifySamples, ForegroundOneBackgroundZeroOthersByDistance) {
  const Palette& vga = vga16_palette();
  const std::vector<std::size_t> samples{1, 4, 9, 12, 40, 0};
  // F = 1 (blue), B = 4 (red): 9 is light blue (nearer blue), 12 light red (nearer red), 40 is
  // outside the palette, 0 (black) is nearer blue by the weighted distance (3179 against 8670).
  const SamplePattern pattern = classify_samples_to_pair(samples, 1, 4, vga);
  const std::vector<float> expected{1, 0, 1, 0, 1, 1};
  EXPECT_EQ(std::vector<float>(pattern.begin(), pattern.end()), expected);
  const SamplePattern same = classify_samples_to_pair(samples, 3, 3, vga);
  EXPECT_EQ(std::vector<float>(same.begin(), same.end()), std::vector<float>(6, 1.0f));
  // Slots 0 and 16 are both black: every other sample ties, and a tie goes to the background.
  const std::vector<std::size_t> others{4, 200};
  const SamplePattern tie = classify_samples_to_pair(others, 0, 16, ansi256_palette());
  EXPECT_EQ(std::vector<float>(tie.begin(), tie.end()), (std::vector<float>{0, 0}));
  // A pair index outside the palette counts as black.
  const std::vector<std::size_t> greys{8, 15};
  const SamplePattern against_black = classify_samples_to_pair(greys, 99, 15, vga);
  EXPECT_EQ(std::vector<float>(against_black.begin(), against_black.end()), (std::vector<float>{1, 0}));
}

struct DistinctCase {
  const char* name;
  std::uint8_t code;
  std::size_t fg;
  std::size_t bg;
  std::vector<RankedColor> ranking;
  bool unrestricted;
  std::size_t expected;
};

TEST(EnsureDistinctBackground, Cases) {
  const DistinctCase cases[] = {
      {"distinct pair kept", CODE_MEDIUM_SHADE, 4, 2, {{4, 3}, {2, 1}}, false, 2},
      {"space keeps equal pair", CODE_SPACE, 4, 4, {{4, 3}, {2, 1}}, false, 4},
      {"block keeps equal pair", CODE_FULL_BLOCK, 4, 4, {{4, 3}, {2, 1}}, true, 4},
      {"next ranked", CODE_MEDIUM_SHADE, 4, 4, {{4, 3}, {2, 1}}, true, 2},
      {"nothing else sampled", CODE_MEDIUM_SHADE, 4, 4, {{4, 4}}, true, 0},
      {"bright allowed", CODE_MEDIUM_SHADE, 4, 4, {{4, 3}, {12, 1}}, true, 12},
      {"bright lowered to its twin", CODE_MEDIUM_SHADE, 4, 4, {{4, 3}, {12, 1}}, false, 4},
      {"dark preferred over brighter rank", CODE_LIGHT_SHADE, 4, 4, {{4, 2}, {12, 1}, {6, 1}}, false, 6},
  };
  for (const DistinctCase& c : cases) {
    SCOPED_TRACE(c.name);
    ColorRanking ranking;
    for (const RankedColor& r : c.ranking) {
      ranking.push_back(r);
    }
    EXPECT_EQ(ensure_distinct_background_index(c.code, c.fg, c.bg, ranking, vga16_palette(), c.unrestricted),
              c.expected);
  }
}

TEST(InvertCodeForSwap, OnlySolidsAndOuterShadesHaveTwins) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {0x20, 0xDB}, {0xDB, 0x20}, {0xB0, 0xB2}, {0xB2, 0xB0}, {0xB1, 0xB1},
      {0xDC, 0xDC}, {0xDF, 0xDF}, {0xDD, 0xDD}, {0xDE, 0xDE}, {0x41, 0x41},
  };
  for (const auto& [code, twin] : cases) {
    EXPECT_EQ(invert_code_for_swap(code), twin) << int(code);
  }
}

struct NormalizeCase {
  const char* name;
  CellAssignment in;
  bool unrestricted;
  CellAssignment expected;
};

TEST(NormalizeCellAssignment, Cases) {
  const NormalizeCase cases[] = {
      {"brighter background swaps", {0xB0, 1, 14}, false, {0xB2, 14, 1}},
      {"half block never swaps", {0xDC, 2, 10}, false, {0xDC, 2, 2}},
      {"dark fg over bright grey swaps back", {0xB0, 7, 8}, false, {0xB2, 8, 7}},
      {"two brights lose the background's", {0xB1, 15, 9}, false, {0xB1, 15, 1}},
      {"unrestricted keeps bright background", {0xB1, 1, 14}, true, {0xB1, 1, 14}},
      {"space on black becomes a block", {0x20, 5, 0}, true, {0xDB, 5, 0}},
      {"space drops its foreground", {0x20, 3, 4}, true, {0x20, 0, 4}},
      {"black space", {0x20, 0, 0}, true, {0x20, 0, 0}},
      {"block drops its background", {0xDB, 3, 4}, true, {0xDB, 3, 0}},
      {"black block over colour is a space", {0xDB, 0, 3}, true, {0x20, 0, 3}},
      {"black block", {0xDB, 0, 0}, true, {0xDB, 0, 0}},
      {"restricted space over bright swaps to block", {0x20, 0, 12}, false, {0xDB, 12, 0}},
      {"other glyphs untouched", {0xB1, 2, 2}, true, {0xB1, 2, 2}},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_cell_assignment(c.in.code, c.in.fg, c.in.bg, vga16_palette(), c.unrestricted), c.expected);
  }
}

}  // namespace
}  // namespace quib
