#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/conversion_context.h"
#include "quibcore/convert/geometric_scan.h"
#include "quibcore/convert/mode_cells.h"
#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

struct MatchCase {
  const char* name;
  std::vector<std::size_t> samples;
  std::size_t sw;
  std::size_t sh;
  float tolerance;
  GeometricMatch expected;
};

TEST(DetectGeometricMatch, Cases) {
  const std::vector<std::size_t> halves{2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::size_t> stray = halves;
  stray[1] = 5;
  const MatchCase cases[] = {
      {"top and bottom", halves, 4, 4, 0.3f, {SplitKind::Horizontal, 2, 0, 1.0f}},
      {"stray sample within tolerance", stray, 4, 4, 0.3f, {SplitKind::Horizontal, 2, 0, 0.875f}},
      {"stray sample at tolerance 0", stray, 4, 4, 0.0f, {}},
      {"one colour", {1, 1, 1, 1}, 2, 2, 0.3f, {}},
      {"both ways, horizontal kept", {1, 2, 3, 4}, 2, 2, 0.95f, {SplitKind::Horizontal, 1, 3, 0.5f}},
      {"half purity below need", {1, 2, 3, 4}, 2, 2, 0.3f, {}},
      {"columns only", {1, 2, 1, 2}, 2, 2, 0.95f, {SplitKind::Vertical, 1, 2, 1.0f}},
      {"single row skips the row test", {1, 2}, 2, 1, 0.3f, {SplitKind::Vertical, 1, 2, 1.0f}},
      {"single column skips the column test", {1, 2}, 1, 2, 0.3f, {SplitKind::Horizontal, 1, 2, 1.0f}},
      {"stronger vertical replaces horizontal", {1, 2, 1, 2, 1, 2, 3, 2}, 2, 4, 0.95f,
       {SplitKind::Vertical, 1, 2, 0.75f}},
      {"no columns", {}, 0, 0, 0.3f, {}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_geometric_match(c.samples, c.sw, c.sh, c.tolerance), c.expected);
  }
}

TEST(GeometricScan, ToleranceAndNeed) {
  EXPECT_FLOAT_EQ(adjusted_geometry_tolerance(0.3f, 0.0f), 0.3f);
  EXPECT_FLOAT_EQ(adjusted_geometry_tolerance(0.3f, 0.56f), 0.3896f);
  EXPECT_FLOAT_EQ(adjusted_geometry_tolerance(0.3f, 5.0f), 0.46f);   // bias clamped to 1
  EXPECT_FLOAT_EQ(adjusted_geometry_tolerance(0.3f, -1.0f), 0.3f);   // and to 0
  EXPECT_FLOAT_EQ(adjusted_geometry_tolerance(0.9f, 1.0f), 0.95f);
  EXPECT_FLOAT_EQ(adjusted_geometry_tolerance(-2.0f, 0.0f), 0.0f);
  // Dominant colours of halves: lower index on equal counts.
  const std::vector<std::size_t> samples{3, 1, 1, 3, 7, 7, 7, 7};
  EXPECT_EQ(dominant_rows(samples, 4, 0, 1), (DominantColor{1, 0.5f}));
  EXPECT_EQ(dominant_rows(samples, 4, 1, 9), (DominantColor{7, 1.0f}));
  EXPECT_EQ(dominant_rows(samples, 4, 5, 9), std::nullopt);
  EXPECT_EQ(dominant_cols(samples, 4, 2, 0, 1), (DominantColor{3, 0.5f}));
  EXPECT_EQ(dominant_cols(samples, 4, 2, 1, 3), (DominantColor{1, 0.5f}));
  EXPECT_EQ(dominant_cols(samples, 4, 2, 3, 4), (DominantColor{3, 0.5f}));
}

TEST(GeometricScan, HalfBlockOnlyForTheExactPair) {
  const GeometricMatch h{SplitKind::Horizontal, 2, 0, 1.0f};
  const GeometricMatch v{SplitKind::Vertical, 2, 0, 1.0f};
  EXPECT_EQ(half_block_for_match(h, 2, 0), CODE_UPPER_HALF);
  EXPECT_EQ(half_block_for_match(h, 0, 2), CODE_LOWER_HALF);
  EXPECT_EQ(half_block_for_match(v, 2, 0), CODE_LEFT_HALF);
  EXPECT_EQ(half_block_for_match(v, 0, 2), CODE_RIGHT_HALF);
  EXPECT_EQ(half_block_for_match(h, 2, 5), std::nullopt);
  EXPECT_EQ(half_block_for_match(GeometricMatch{}, 0, 0), std::nullopt);
}

TEST(GeometricScan, ShadeThresholdsFollowOutlinePriority) {
  const ShadeThresholds o0 = shade_thresholds(0.0f);
  EXPECT_FLOAT_EQ(o0.full, 0.88f);
  EXPECT_FLOAT_EQ(o0.dark, 0.72f);
  EXPECT_FLOAT_EQ(o0.medium, 0.42f);
  EXPECT_FLOAT_EQ(o0.light, 0.18f);
  const ShadeThresholds o1 = shade_thresholds(3.0f);  // clamped to 1
  EXPECT_FLOAT_EQ(o1.full, 0.76f);
  EXPECT_FLOAT_EQ(o1.dark, 0.60f);
  EXPECT_FLOAT_EQ(o1.medium, 0.34f);
  EXPECT_FLOAT_EQ(o1.light, 0.14f);
  const struct {
    float share;
    std::size_t fg;
    std::uint8_t code;
  } cases[] = {{1.0f, 3, 0xDB}, {1.0f, 0, 0x20}, {0.88f, 3, 0xDB}, {0.8f, 3, 0xB2}, {0.72f, 3, 0xB2},
               {0.5f, 3, 0xB1}, {0.3f, 3, 0xB0}, {0.18f, 3, 0xB0}, {0.1f, 3, 0x20}};
  for (const auto& c : cases) {
    EXPECT_EQ(choose_shade_code(c.share, c.fg, 0.0f), c.code) << c.share;
  }
}

// Mode 1 on hand-made 4 x 4 samples with the default settings.
struct Mode1Case {
  const char* name;
  std::size_t profile;
  std::vector<std::size_t> samples;
  CellAssignment expected;
};

TEST(GeometricScanCell, Cases) {
  const std::vector<std::size_t> yellow(16, 14);
  std::vector<std::size_t> diagonal = yellow;
  for (std::size_t i : {0, 5, 10, 15}) {
    diagonal[i] = 1;
  }
  const std::vector<std::size_t> halves{2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::size_t> bright_halves{12, 12, 12, 12, 12, 12, 12, 12, 12, 4, 4, 4, 4, 4, 4, 4};
  const Mode1Case cases[] = {
      // 14 cannot be a blink background; the fallback finds nothing darker and gives 0.
      {"solid bright on DOS", PROFILE_DOS_ANSI, yellow, {0xDB, 14, 0}},
      // No split, share 0.75 gives the dark shade; the blink background becomes 14's dark twin.
      {"diagonal on DOS", PROFILE_DOS_ANSI, diagonal, {0xB2, 14, 6}},
      // iCE keeps the bright colour: 14 is chosen as background, then made distinct with 1.
      {"diagonal on iCE", PROFILE_ICE_ANSI, diagonal, {0xB2, 14, 1}},
      {"diagonal on BinaryText", PROFILE_BIN, diagonal, {0xB2, 14, 1}},
      // Equal counts: F = 0, B = 2; the bottom half is F, a lower half block, not normalised.
      {"halves", PROFILE_ICE_ANSI, halves, {0xDC, 0, 2}},
      // Bright red on top of dark red, DOS: F = 12, B = 4, an upper half block.
      {"bright top", PROFILE_DOS_ANSI, bright_halves, {0xDF, 12, 4}},
  };
  for (const Mode1Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputProfile& profile = OUTPUT_PROFILES[c.profile];
    ConversionSettings settings;
    settings.use_ice = profile.color_mode == COLOR_MODE_ICE;
    const Palette& palette = palette_for_profile(profile.color_mode);
    const NearestPaletteLookup lookup(palette, ColorMetric::None);
    const ConversionContext context = make_conversion_context(profile, settings, {}, palette, lookup);
    CellSamples samples{4, 4, SampleIndices(std::span<const std::size_t>(c.samples))};
    EXPECT_EQ(geometric_scan_assignment(context, samples), c.expected);
  }
}

// The split test written out from the dominant colours of its four halves, as the halves are
// defined, against the converter's own on random grids: few colours (so halves tie and split),
// lists shorter or longer than sw x sh, and sizes up to and past a cell's 32 samples.
TEST(GeometricMatch, AgreesWithTheHalvesOnRandomGrids) {
  std::mt19937 rng(7);
  const auto reference = [](std::span<const std::size_t> samples, std::size_t sw, std::size_t sh, float tolerance) {
    const float need = std::max(1.0f - std::clamp(tolerance, 0.0f, 0.95f), 0.5f);
    GeometricMatch match;
    const auto pure = [&](const std::optional<DominantColor>& a, const std::optional<DominantColor>& b) {
      return a && b && a->index != b->index && std::min(a->share, b->share) >= need;
    };
    if (sh >= 2) {
      const auto top = dominant_rows(samples, sw, 0, sh / 2);
      const auto bottom = dominant_rows(samples, sw, sh / 2, sh);
      if (pure(top, bottom)) {
        match = {SplitKind::Horizontal, top->index, bottom->index, std::min(top->share, bottom->share)};
      }
    }
    if (sw >= 2) {
      const auto left = dominant_cols(samples, sw, sh, 0, sw / 2);
      const auto right = dominant_cols(samples, sw, sh, sw / 2, sw);
      const float strength = pure(left, right) ? std::min(left->share, right->share) : -1.0f;
      if (strength >= 0.0f && (match.kind == SplitKind::None || strength > match.strength)) {
        match = {SplitKind::Vertical, left->index, right->index, strength};
      }
    }
    return match;
  };
  const std::size_t palette_of[] = {3, 16, 300};
  for (int round = 0; round < 4000; ++round) {
    // Now and then a row wider than a whole cell's samples.
    const std::size_t sw = round % 11 == 0 ? 40 : std::uniform_int_distribution<std::size_t>(0, 5)(rng);
    const std::size_t sh = std::uniform_int_distribution<std::size_t>(0, 9)(rng);
    const std::size_t size = round % 3 == 0 ? std::uniform_int_distribution<std::size_t>(0, 40)(rng) : sw * sh;
    std::uniform_int_distribution<std::size_t> index(0, palette_of[round % 3] - 1);
    std::vector<std::size_t> samples(size);
    for (std::size_t& s : samples) {
      s = index(rng);
    }
    // Mostly one colour per half, so that splits are found.
    if (round % 2 == 0 && sw > 0) {
      for (std::size_t i = 0; i < size; ++i) {
        if (rng() % 4 != 0) {
          samples[i] = (i / sw) < sh / 2 ? 1 : 2;
        }
      }
    }
    const float tolerance = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    SCOPED_TRACE(testing::Message() << "round " << round << " sw " << sw << " sh " << sh << " size " << size);
    ASSERT_EQ(detect_geometric_match(samples, sw, sh, tolerance), reference(samples, sw, sh, tolerance));
  }
}

}  // namespace
}  // namespace quib
