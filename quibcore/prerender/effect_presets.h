#pragma once
// The five built-in looks of the effects stage, the user's saved presets, and the names the
// effects window shows for the current record. A preset is recognised only by exact equality.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quibcore/prerender/pre_render_effects_settings.h"

namespace quib {

struct EffectPresetInfo {
  std::string_view key;
  std::string_view label;
  std::string_view description;
};

inline constexpr int BUILTIN_EFFECT_PRESET_COUNT = 5;

// The built-in presets in combo order ("clean" first).
std::span<const EffectPresetInfo, BUILTIN_EFFECT_PRESET_COUNT> builtin_effect_presets();

// The record of a built-in preset; an unknown key gives the "clean" record.
PreRenderEffectsSettings pre_render_effects_settings_from_preset(std::string_view key);

// The first built-in preset whose record equals `settings` in every field, if any.
std::optional<EffectPresetInfo> pre_render_effects_preset_for_settings(
    const PreRenderEffectsSettings& settings);

struct SavedEffectsPreset {
  std::string name;  // stored trimmed
  PreRenderEffectsSettings settings;

  bool operator==(const SavedEffectsPreset&) const = default;
};

// "Saved: <name>" for the first matching saved preset, else the matching built-in label, else "Custom".
std::string current_effect_preset_name(const PreRenderEffectsSettings& settings,
                                       std::span<const SavedEffectsPreset> saved);

// The effects window's description line: "Saved preset: <name>", the built-in description, or
// "Custom effect stack.".
std::string effect_preset_description(const PreRenderEffectsSettings& settings,
                                      std::span<const SavedEffectsPreset> saved);

}  // namespace quib
