#pragma once
// Lookups shared by the preset tables (render styles, post-render, ramps). A preset is recognised
// only by exact equality of all its values; anything else is shown as "Custom".

#include <span>
#include <string_view>

namespace quib {

inline constexpr std::string_view CUSTOM_PRESET_NAME = "Custom";

// The preset with `key`, or null.
template <class Preset>
const Preset* find_preset_by_key(std::span<const Preset> presets, std::string_view key) {
  for (const Preset& preset : presets) {
    if (preset.key == key) {
      return &preset;
    }
  }
  return nullptr;
}

// The first preset, in table order, whose values equal `settings` exactly, or null.
template <class Preset, class Settings>
const Preset* find_preset_by_settings(std::span<const Preset> presets, const Settings& settings) {
  for (const Preset& preset : presets) {
    if (preset.settings == settings) {
      return &preset;
    }
  }
  return nullptr;
}

// The matching preset's label, or "Custom".
template <class Preset>
std::string_view preset_name_or_custom(const Preset* preset) {
  return preset != nullptr ? preset->label : CUSTOM_PRESET_NAME;
}

}  // namespace quib
