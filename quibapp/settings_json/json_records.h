/*
 * Specializes JsonRecord for each settings record stored as JSON. fields takes the record as a
 * template parameter R, so the same list accepts const records when writing and mutable ones when
 * reading. required is consulted only when a key is absent from the node. Nesting comes from
 * members whose types have their own specialization: ConversionSettings contains the colour,
 * effects, scan, ramp, style and post-render records, and AppProfile contains a
 * ConversionSettings.
 */
#pragma once
// The JSON layout of every settings record: its keys in the order they are written, and which
// keys reading requires ("missing field `key`"; any other missing key keeps the record's default).
// `fields` hands each (key, member) pair to a visitor and serves both the writer and the reader,
// so the two cannot drift apart.

#include <cstdint>
#include <string_view>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibapp/settings_json/app_profile.h"
#include "quibapp/settings_json/ui_state.h"

namespace quib {

template <class T>
struct JsonRecord;

// The record overloads in json_record_io.h are selected by this concept, so every specialization
// must define required, even one that requires nothing.
template <class T>
concept JsonRecordType = requires(std::string_view key) { JsonRecord<T>::required(key); };

// A record's JSON key is its field's own name.
#define QUIB_JSON_FIELD(name) visit(#name, record.name)

// Every key is required, so a scan block missing any one of its eleven fields fails the whole
// read.
template <>
struct JsonRecord<GeometricScanSettings> {
  static constexpr bool required(std::string_view) { return true; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(scan_resolution);
    QUIB_JSON_FIELD(color_metric);
    QUIB_JSON_FIELD(edge_mode);
    QUIB_JSON_FIELD(edge_outline_strength);
    QUIB_JSON_FIELD(monochrome);
    QUIB_JSON_FIELD(palette_boost);
    QUIB_JSON_FIELD(level_bias);
    QUIB_JSON_FIELD(prefilter_strength);
    QUIB_JSON_FIELD(geometry_tolerance);
    QUIB_JSON_FIELD(pattern_bias);
    QUIB_JSON_FIELD(high_intensity_policy);
  }
};

// All three keys of each ramp entry are required. Entries sit in a vector, so errors name them by
// index, such as "entries[3].code".
template <>
struct JsonRecord<CoverageRampEntry> {
  static constexpr bool required(std::string_view) { return true; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(enabled);
    QUIB_JSON_FIELD(code);
    QUIB_JSON_FIELD(coverage_percent);
  }
};

template <>
struct JsonRecord<CoverageRampSettings> {
  static constexpr bool required(std::string_view) { return true; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(entries);
  }
};

// Keys and members come from RENDER_STYLE_WEIGHTS through pointers to member, so a weight added to
// that table is added to the file too. None is required, so a file lacking a weight keeps its
// default.
template <>
struct JsonRecord<RenderStyleSettings> {
  static constexpr bool required(std::string_view) { return false; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    for (const RenderStyleWeight& weight : RENDER_STYLE_WEIGHTS) {
      visit(weight.key, record.*weight.field);
    }
  }
};

// enabled is written first, then each strength from POST_RENDER_STRENGTHS, and none of them is
// required.
template <>
struct JsonRecord<PostRenderSettings> {
  static constexpr bool required(std::string_view) { return false; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(enabled);
    for (const PostRenderStrength& strength : POST_RENDER_STRENGTHS) {
      visit(strength.key, record.*strength.field);
    }
  }
};

// Every colour key is optional, so a colour block may list only some keys and the rest keep their
// defaults.
template <>
struct JsonRecord<PreRenderColorSettings> {
  static constexpr bool required(std::string_view) { return false; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(color_space);
    QUIB_JSON_FIELD(bw_threshold);
    QUIB_JSON_FIELD(out_r_source);
    QUIB_JSON_FIELD(out_g_source);
    QUIB_JSON_FIELD(out_b_source);
    QUIB_JSON_FIELD(zero_red);
    QUIB_JSON_FIELD(zero_green);
    QUIB_JSON_FIELD(zero_blue);
    QUIB_JSON_FIELD(red_gain);
    QUIB_JSON_FIELD(green_gain);
    QUIB_JSON_FIELD(blue_gain);
    QUIB_JSON_FIELD(black_level);
    QUIB_JSON_FIELD(white_level);
    QUIB_JSON_FIELD(brightness);
    QUIB_JSON_FIELD(contrast);
    QUIB_JSON_FIELD(gamma);
    QUIB_JSON_FIELD(histogram_equalization);
    QUIB_JSON_FIELD(clahe_strength);
    QUIB_JSON_FIELD(hue_rotate_deg);
    QUIB_JSON_FIELD(saturation);
    QUIB_JSON_FIELD(value);
    QUIB_JSON_FIELD(invert);
    QUIB_JSON_FIELD(sepia);
    QUIB_JSON_FIELD(grayscale_tint_strength);
    QUIB_JSON_FIELD(grayscale_tint_hue_deg);
    QUIB_JSON_FIELD(colorize_strength);
    QUIB_JSON_FIELD(colorize_dark);
    QUIB_JSON_FIELD(colorize_light);
    QUIB_JSON_FIELD(posterize_levels);
    QUIB_JSON_FIELD(solarize_threshold);
    QUIB_JSON_FIELD(quantize_colors);
    QUIB_JSON_FIELD(color_mask_enabled);
    QUIB_JSON_FIELD(color_mask_hue_deg);
    QUIB_JSON_FIELD(color_mask_width_deg);
    QUIB_JSON_FIELD(color_replace_enabled);
    QUIB_JSON_FIELD(color_replace_from_hue_deg);
    QUIB_JSON_FIELD(color_replace_width_deg);
    QUIB_JSON_FIELD(color_replace_to_hue_deg);
    QUIB_JSON_FIELD(color_replace_strength);
    QUIB_JSON_FIELD(white_balance_temperature);
    QUIB_JSON_FIELD(white_balance_tint);
    QUIB_JSON_FIELD(shadows_hue_deg);
    QUIB_JSON_FIELD(shadows_amount);
    QUIB_JSON_FIELD(midtones_hue_deg);
    QUIB_JSON_FIELD(midtones_amount);
    QUIB_JSON_FIELD(highlights_hue_deg);
    QUIB_JSON_FIELD(highlights_amount);
  }
};

// Unlike the colour record, every effect key is required, so an effects block must list all
// twenty-six fields.
template <>
struct JsonRecord<PreRenderEffectsSettings> {
  static constexpr bool required(std::string_view) { return true; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(box_blur);
    QUIB_JSON_FIELD(gaussian_blur);
    QUIB_JSON_FIELD(median_blur_radius);
    QUIB_JSON_FIELD(bilateral_strength);
    QUIB_JSON_FIELD(motion_blur);
    QUIB_JSON_FIELD(motion_blur_angle_deg);
    QUIB_JSON_FIELD(sharpen);
    QUIB_JSON_FIELD(unsharp_amount);
    QUIB_JSON_FIELD(edge_detect_mode);
    QUIB_JSON_FIELD(edge_detect_strength);
    QUIB_JSON_FIELD(emboss);
    QUIB_JSON_FIELD(toon_levels);
    QUIB_JSON_FIELD(toon_edge_strength);
    QUIB_JSON_FIELD(watercolor);
    QUIB_JSON_FIELD(pixelate_size);
    QUIB_JSON_FIELD(stipple);
    QUIB_JSON_FIELD(halftone);
    QUIB_JSON_FIELD(noise);
    QUIB_JSON_FIELD(film_grain);
    QUIB_JSON_FIELD(glitch);
    QUIB_JSON_FIELD(vignette);
    QUIB_JSON_FIELD(bloom);
    QUIB_JSON_FIELD(shadow_recovery);
    QUIB_JSON_FIELD(highlight_recovery);
    QUIB_JSON_FIELD(morphology);
    QUIB_JSON_FIELD(morphology_radius);
  }
};

// Every key is optional, so a settings object may omit whole nested records, which keep their
// defaults. A nested record that is present must still meet its own required keys.
template <>
struct JsonRecord<ConversionSettings> {
  static constexpr bool required(std::string_view) { return false; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(mode);
    QUIB_JSON_FIELD(columns);
    QUIB_JSON_FIELD(rows);
    QUIB_JSON_FIELD(auto_rows);
    QUIB_JSON_FIELD(dither_strength);
    QUIB_JSON_FIELD(use_ice);
    QUIB_JSON_FIELD(use_ansi_256);
    QUIB_JSON_FIELD(pre_render_colors);
    QUIB_JSON_FIELD(pre_render_effects);
    QUIB_JSON_FIELD(geometric_scan);
    QUIB_JSON_FIELD(coverage_ramp);
    QUIB_JSON_FIELD(render_style);
    QUIB_JSON_FIELD(post_render);
  }
};

// All three keys are required. selected_profile is read as a full uint64_t, so any non-negative
// value up to that maximum passes here.
template <>
struct JsonRecord<AppProfile> {
  static constexpr bool required(std::string_view) { return true; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(version);
    QUIB_JSON_FIELD(selected_profile);
    QUIB_JSON_FIELD(settings);
  }
};

template <>
struct JsonRecord<UiState> {
  // A file without a version is not ours; the sizes fall back to their defaults.
  static constexpr bool required(std::string_view key) { return key == "version"; }
  // The two sizes may be absent; load_ui_state clamps whatever is read.
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(version);
    QUIB_JSON_FIELD(interface_zoom_factor);
    QUIB_JSON_FIELD(floating_panel_font_size);
  }
};

// A preset missing either its name or its settings fails the read.
template <>
struct JsonRecord<SavedEffectsPreset> {
  static constexpr bool required(std::string_view) { return true; }
  template <class R, class V>
  static void fields(R& record, V&& visit) {
    QUIB_JSON_FIELD(name);
    QUIB_JSON_FIELD(settings);
  }
};

#undef QUIB_JSON_FIELD

}  // namespace quib
