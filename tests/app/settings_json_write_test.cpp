/*
 * Tests the JSON writer. json_float_text writes the shortest text that reads back to the same
 * float, always with a fraction or exponent, and returns nothing for non-finite values. A profile
 * with every field moved off its default must round-trip, and writing it again must give identical
 * bytes. Each enumeration variant of three enums must round-trip, and standalone records have an
 * exact layout. A non-finite field makes encoding fail with a message naming its key.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "quibapp/settings_json/app_profile.h"
#include "quibapp/settings_json/json_record_io.h"

namespace quib {
namespace {

// Whole numbers keep ".0" so the text still reads as a float. 0.3f + 0.00000003f lands on the next
// float above 0.3f, which needs eight significant digits.
TEST(JsonFloatTextTest, ShortestFormWithAFractionOrExponent) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.35f, "0.35"},   {1.0f, "1.0"},       {14.0f, "14.0"},         {0.0f, "0.0"},
      {-0.0f, "-0.0"},   {1.05f, "1.05"},     {0.85f, "0.85"},         {-0.2f, "-0.2"},
      {100.0f, "100.0"}, {1e20f, "1e+20"},
      {123456792.0f, "123456792.0"},  // integers in fixed form are written exactly
      {3.4028235e38f, "3.4028235e+38"},       {1e-45f, "1e-45"},       {0.1f + 0.2f, "0.3"},
      {0.3f + 0.00000003f, "0.30000004"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_float_text(c.value), c.text) << c.text;
  }
  // Non-finite values have no JSON number form, so these return an empty result.
  EXPECT_FALSE(json_float_text(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(json_float_text(-std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(json_float_text(std::numeric_limits<float>::quiet_NaN()));
}

TEST(JsonFloatTextTest, EveryWrittenFloatReadsBackToTheSameBits) {
  // A spread of bit patterns over all finite floats, read back the way the reader does (as a
  // double, then rounded to float).
  for (std::uint64_t bits = 0; bits < 0x7F800000u; bits += 4099) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits) | sign);
      const std::string text = json_float_text(value).value();
      const auto back = static_cast<float>(nlohmann::json::parse(text).get<double>());
      // Bit patterns are compared rather than floats, because == would treat -0.0 and 0.0 as
      // equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
    }
  }
}

// Every field away from its default, so a field that is written but not read (or read into the
// wrong member) shows.
AppProfile distinctive_profile() {
  AppProfile p;
  p.version = 7;
  p.selected_profile = 3;
  ConversionSettings& s = p.settings;
  s.mode = ConversionMode::ReservedMode3;
  s.columns = 123;
  s.rows = 45;
  s.auto_rows = false;
  s.dither_strength = 0.123f;
  s.use_ice = false;
  s.use_ansi_256 = true;
  PreRenderColorSettings& c = s.pre_render_colors;
  c.color_space = PreRenderColorSpace::Xyz;
  c.out_r_source = ChannelSource::Blue;
  c.out_g_source = ChannelSource::Red;
  c.out_b_source = ChannelSource::Green;
  c.zero_green = true;
  c.colorize_dark = {1, 2, 3};
  c.colorize_light = {250, 251, 252};
  c.posterize_levels = 7;
  c.quantize_colors = 64;
  c.highlights_amount = -0.75f;
  c.gamma = 2.2f;
  PreRenderEffectsSettings& e = s.pre_render_effects;
  e.edge_detect_mode = EdgeMode::Laplacian;
  e.morphology = MorphologyMode::Closing;
  e.morphology_radius = 4;
  e.median_blur_radius = 3;
  e.highlight_recovery = 0.5f;
  e.motion_blur_angle_deg = 359.5f;
  GeometricScanSettings& g = s.geometric_scan;
  g.scan_resolution = ScanResolution::Block4x8Sample2x2;
  g.color_metric = ColorMetric::Luma;
  g.edge_mode = EdgeMode::None;
  g.monochrome = true;
  g.high_intensity_policy = HighIntensityPolicy::SubstituteSolid;
  g.pattern_bias = 0.9f;
  // The last entry has coverage 255, above 100, to check that the writer and reader pass it
  // through unchanged.
  s.coverage_ramp.entries = {{false, 0x00, 0}, {true, 0xFF, 100}, {true, 0xB1, 255}};
  // Each preset is followed by one edited field, so the profile differs from the preset as well as
  // from the defaults.
  s.render_style = render_style_settings_from_preset("metal_split");
  s.render_style.halfblock_curve_bias = 1.5f;
  s.post_render = post_render_settings_from_preset("toon_face");
  s.post_render.focus_boost = 0.999f;
  return p;
}

TEST(SettingsJsonWriteTest, EveryFieldSurvivesARoundTrip) {
  const AppProfile profile = distinctive_profile();
  const Result<std::string> text = app_profile_to_json(profile);
  ASSERT_TRUE(text) << text.error();
  const Result<AppProfile> back = app_profile_from_json(text.value());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), profile);
  // Writing what was read gives the same bytes.
  EXPECT_EQ(app_profile_to_json(back.value()).value(), text.value());
}

// Each loop casts every index below the _COUNT constant to the enum, which assumes the variants
// are numbered 0 to COUNT-1 with no gaps.
TEST(SettingsJsonWriteTest, EveryEnumerationVariantRoundTrips) {
  for (int i = 0; i < COLOR_METRIC_COUNT; ++i) {
    GeometricScanSettings scan;
    scan.color_metric = static_cast<ColorMetric>(i);
    const Result<GeometricScanSettings> back = record_from_json<GeometricScanSettings>(record_to_json(scan).value());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value().color_metric, scan.color_metric);
  }
  for (int i = 0; i < PRE_RENDER_COLOR_SPACE_COUNT; ++i) {
    PreRenderColorSettings colors;
    colors.color_space = static_cast<PreRenderColorSpace>(i);
    EXPECT_EQ(record_from_json<PreRenderColorSettings>(record_to_json(colors).value()).value(), colors);
  }
  for (int i = 0; i < MORPHOLOGY_MODE_COUNT; ++i) {
    PreRenderEffectsSettings effects;
    effects.morphology = static_cast<MorphologyMode>(i);
    EXPECT_EQ(record_from_json<PreRenderEffectsSettings>(record_to_json(effects).value()).value(), effects);
  }
}

TEST(SettingsJsonWriteTest, EmptyContainersAndStandaloneRecords) {
  CoverageRampSettings ramp;
  ramp.entries.clear();
  // The layout is exact: two-space indent, one key per line, no trailing newline, and an empty
  // vector written as [].
  EXPECT_EQ(record_to_json(ramp).value(), "{\n  \"entries\": []\n}");
  // Defaults appear in shortest form, as in 0.8 rather than a long expansion of the float.
  EXPECT_EQ(record_to_json(RenderStyleSettings{}).value(),
            "{\n  \"outline_priority\": 0.78,\n  \"black_separator_bias\": 0.82,\n"
            "  \"background_restraint\": 0.8,\n  \"safe_color_pairs\": 0.88,\n"
            "  \"edge_fade_bias\": 0.78,\n  \"halfblock_curve_bias\": 0.56\n}");
}

TEST(SettingsJsonWriteTest, ANonFiniteValueIsAnEncodingFailureNamingTheKey) {
  AppProfile profile;
  profile.settings.post_render.contrast_push = std::numeric_limits<float>::quiet_NaN();
  const Result<std::string> text = app_profile_to_json(profile);
  ASSERT_FALSE(text);
  // Unlike reader messages, the encoding error names only the key, not its path under settings.
  EXPECT_EQ(text.error(), "`contrast_push` is not a finite number");

  // The profile is reset so that gamma is the only non-finite value in the second check.
  profile = AppProfile{};
  profile.settings.pre_render_colors.gamma = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(app_profile_to_json(profile));
}

}  // namespace
}  // namespace quib
