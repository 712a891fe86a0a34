/*
 * Maps preset keys to settings records and names whatever record is currently set. The built-in
 * table holds each preset's key, label and description, and
 * pre_render_effects_settings_from_preset builds the matching record from a default one.
 * Recognising a preset goes the other way: a record is compared field by field, first against the
 * user's saved presets and then against each rebuilt built-in record. Because saved presets are
 * checked first, a saved preset equal to a built-in one is reported under its saved name.
 */
#include "quibcore/prerender/effect_presets.h"

#include <array>

namespace quib {
namespace {

// The order here is the combo order, and it is the order in which built-ins are matched, so
// "clean" is tried first.
constexpr std::array<EffectPresetInfo, BUILTIN_EFFECT_PRESET_COUNT> BUILTIN_PRESETS = {{
    {"clean", "Clean", "No image effects. Keep only the pre-render color operations."},
    {"toon_ink", "Toon Ink", "Flatten colors, tighten edges, and push a comic-style outlined render."},
    {"soft_watercolor", "Soft Watercolor",
     "Smooth detail and blend color transitions into a paint-like source image."},
    {"halftone_print", "Halftone Print",
     "Print-style dots with a little grain and vignette for poster textures."},
    {"glitch_scanline", "Glitch Scanline",
     "RGB split, grain, and scanline distortion for noisy terminal energy."},
}};

// Scans in span order, so among duplicates the first wins. The returned pointer points into the
// caller's span and lives only as long as that storage.
const SavedEffectsPreset* first_matching_saved(const PreRenderEffectsSettings& settings,
                                               std::span<const SavedEffectsPreset> saved) {
  for (const SavedEffectsPreset& preset : saved) {
    if (preset.settings == settings) {
      return &preset;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const EffectPresetInfo, BUILTIN_EFFECT_PRESET_COUNT> builtin_effect_presets() {
  return BUILTIN_PRESETS;
}

PreRenderEffectsSettings pre_render_effects_settings_from_preset(std::string_view key) {
  // Each branch sets only the fields that differ from the default record. An unknown key takes no
  // branch and returns the default, which is the "clean" record.
  PreRenderEffectsSettings s;  // "clean"; morphology_radius stays 1 in every preset
  if (key == "toon_ink") {
    s.median_blur_radius = 1;
    s.bilateral_strength = 0.6f;
    s.sharpen = 0.08f;
    s.toon_levels = 5;
    s.toon_edge_strength = 0.82f;
    s.shadow_recovery = 0.08f;
    s.highlight_recovery = 0.1f;
  } else if (key == "soft_watercolor") {
    s.gaussian_blur = 0.18f;
    s.bilateral_strength = 0.55f;
    s.watercolor = 0.78f;
    s.bloom = 0.1f;
    s.shadow_recovery = 0.08f;
    s.highlight_recovery = 0.1f;
  } else if (key == "halftone_print") {
    s.sharpen = 0.12f;
    s.halftone = 0.72f;
    s.film_grain = 0.14f;
    s.vignette = 0.1f;
  } else if (key == "glitch_scanline") {
    s.motion_blur = 0.1f;
    s.motion_blur_angle_deg = 0.0f;
    s.noise = 0.1f;
    s.film_grain = 0.22f;
    s.glitch = 0.72f;
    s.bloom = 0.12f;
  }
  return s;
}

std::optional<EffectPresetInfo> pre_render_effects_preset_for_settings(
    const PreRenderEffectsSettings& settings) {
  for (const EffectPresetInfo& info : BUILTIN_PRESETS) {
    // Rebuilds each built-in record on every call rather than storing it, so the table and the
    // branches above cannot drift apart. A default record matches "clean".
    if (pre_render_effects_settings_from_preset(info.key) == settings) {
      return info;
    }
  }
  return std::nullopt;
}

std::string current_effect_preset_name(const PreRenderEffectsSettings& settings,
                                       std::span<const SavedEffectsPreset> saved) {
  if (const SavedEffectsPreset* match = first_matching_saved(settings, saved)) {
    return "Saved: " + match->name;
  }
  if (auto builtin = pre_render_effects_preset_for_settings(settings)) {
    return std::string(builtin->label);
  }
  return "Custom";
}

std::string effect_preset_description(const PreRenderEffectsSettings& settings,
                                      std::span<const SavedEffectsPreset> saved) {
  if (const SavedEffectsPreset* match = first_matching_saved(settings, saved)) {
    return "Saved preset: " + match->name;
  }
  if (auto builtin = pre_render_effects_preset_for_settings(settings)) {
    return std::string(builtin->description);
  }
  return "Custom effect stack.";
}

}  // namespace quib
