/*
 * Pins the JSON text of the default AppProfile in both directions. Writing a default profile must
 * give DEFAULT_PROFILE_TEXT exactly. Parsing that text must give back a profile equal to a
 * default-constructed one. Any change to a default value, key order or number format in the
 * settings records changes the expected text, so the constant must change with them.
 */
#include "quibapp/settings_json/app_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace quib {
namespace {

// The default profile, written out by hand from the record tables: key order, defaults and the
// number forms of the file format.
constexpr std::string_view DEFAULT_PROFILE_TEXT = R"({
  "version": 1,
  "selected_profile": 1,
  "settings": {
    "mode": "GeometricScan",
    "columns": 80,
    "rows": 100,
    "auto_rows": true,
    "dither_strength": 0.35,
    "use_ice": true,
    "use_ansi_256": false,
    "pre_render_colors": {
      "color_space": "Rgb",
      "bw_threshold": 0.5,
      "out_r_source": "Red",
      "out_g_source": "Green",
      "out_b_source": "Blue",
      "zero_red": false,
      "zero_green": false,
      "zero_blue": false,
      "red_gain": 1.0,
      "green_gain": 1.0,
      "blue_gain": 1.0,
      "black_level": 0.0,
      "white_level": 1.0,
      "brightness": 0.0,
      "contrast": 1.0,
      "gamma": 1.0,
      "histogram_equalization": false,
      "clahe_strength": 0.0,
      "hue_rotate_deg": 0.0,
      "saturation": 1.0,
      "value": 1.0,
      "invert": false,
      "sepia": 0.0,
      "grayscale_tint_strength": 0.0,
      "grayscale_tint_hue_deg": 36.0,
      "colorize_strength": 0.0,
      "colorize_dark": [
        16,
        24,
        38
      ],
      "colorize_light": [
        255,
        222,
        160
      ],
      "posterize_levels": 0,
      "solarize_threshold": 0.0,
      "quantize_colors": 0,
      "color_mask_enabled": false,
      "color_mask_hue_deg": 0.0,
      "color_mask_width_deg": 24.0,
      "color_replace_enabled": false,
      "color_replace_from_hue_deg": 0.0,
      "color_replace_width_deg": 24.0,
      "color_replace_to_hue_deg": 180.0,
      "color_replace_strength": 1.0,
      "white_balance_temperature": 0.0,
      "white_balance_tint": 0.0,
      "shadows_hue_deg": 220.0,
      "shadows_amount": 0.0,
      "midtones_hue_deg": 35.0,
      "midtones_amount": 0.0,
      "highlights_hue_deg": 48.0,
      "highlights_amount": 0.0
    },
    "pre_render_effects": {
      "box_blur": 0.0,
      "gaussian_blur": 0.0,
      "median_blur_radius": 0,
      "bilateral_strength": 0.0,
      "motion_blur": 0.0,
      "motion_blur_angle_deg": 0.0,
      "sharpen": 0.0,
      "unsharp_amount": 0.0,
      "edge_detect_mode": "None",
      "edge_detect_strength": 0.0,
      "emboss": 0.0,
      "toon_levels": 0,
      "toon_edge_strength": 0.0,
      "watercolor": 0.0,
      "pixelate_size": 0,
      "stipple": 0.0,
      "halftone": 0.0,
      "noise": 0.0,
      "film_grain": 0.0,
      "glitch": 0.0,
      "vignette": 0.0,
      "bloom": 0.0,
      "shadow_recovery": 0.0,
      "highlight_recovery": 0.0,
      "morphology": "None",
      "morphology_radius": 1
    },
    "geometric_scan": {
      "scan_resolution": "Block8x16Sample4x4",
      "color_metric": "None",
      "edge_mode": "XDoG",
      "edge_outline_strength": 0.35,
      "monochrome": false,
      "palette_boost": 1.05,
      "level_bias": 0.0,
      "prefilter_strength": 0.4,
      "geometry_tolerance": 0.3,
      "pattern_bias": 0.5,
      "high_intensity_policy": "DemoteBackground"
    },
    "coverage_ramp": {
      "entries": [
        {
          "enabled": true,
          "code": 32,
          "coverage_percent": 0
        },
        {
          "enabled": true,
          "code": 176,
          "coverage_percent": 25
        },
        {
          "enabled": true,
          "code": 177,
          "coverage_percent": 50
        },
        {
          "enabled": true,
          "code": 178,
          "coverage_percent": 75
        },
        {
          "enabled": true,
          "code": 223,
          "coverage_percent": 50
        },
        {
          "enabled": true,
          "code": 220,
          "coverage_percent": 50
        },
        {
          "enabled": true,
          "code": 221,
          "coverage_percent": 50
        },
        {
          "enabled": true,
          "code": 222,
          "coverage_percent": 50
        },
        {
          "enabled": true,
          "code": 219,
          "coverage_percent": 100
        }
      ]
    },
    "render_style": {
      "outline_priority": 0.78,
      "black_separator_bias": 0.82,
      "background_restraint": 0.8,
      "safe_color_pairs": 0.88,
      "edge_fade_bias": 0.78,
      "halfblock_curve_bias": 0.56
    },
    "post_render": {
      "enabled": false,
      "black_outline_strength": 0.0,
      "color_boundary_cleanup": 0.0,
      "clutter_cull": 0.0,
      "overshade_reducer": 0.0,
      "halfblock_continuity": 0.0,
      "background_flatten": 0.0,
      "contrast_push": 0.0,
      "focus_boost": 0.0
    }
  }
})";

// Before the text is compared, the fields it starts with are checked: version 1, selected_profile
// 1, and settings equal to settings_for_profile() called with no arguments.
TEST(AppProfileJsonTest, DefaultProfileWritesTheDocumentedText) {
  const AppProfile profile;
  EXPECT_EQ(profile.version, 1u);
  EXPECT_EQ(profile.selected_profile, 1u);
  EXPECT_EQ(profile.settings, settings_for_profile());

  // ASSERT stops the test on a writer error, printing its text, so value() below is only read on
  // success.
  const Result<std::string> text = app_profile_to_json(profile);
  ASSERT_TRUE(text) << text.error();
  // The comparison is byte for byte. It covers two-space indentation, one number per line inside
  // arrays, floats with a fractional part even when whole (1.0, 36.0), bare integers, and no
  // newline after the final brace.
  EXPECT_EQ(text.value(), DEFAULT_PROFILE_TEXT);
}

// The round trip in the other direction: the hand-written text is fed straight back to the parser
// as a string_view.
TEST(AppProfileJsonTest, DefaultProfileTextReadsBackEqual) {
  const Result<AppProfile> profile = app_profile_from_json(DEFAULT_PROFILE_TEXT);
  ASSERT_TRUE(profile) << profile.error();
  // The text holds only default values. So this shows it parses without error into a profile equal
  // to the default. It does not by itself show that a non-default value in a key is read.
  EXPECT_EQ(profile.value(), AppProfile{});
}

}  // namespace
}  // namespace quib
