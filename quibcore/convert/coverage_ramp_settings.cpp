/*
 * Copies preset entry lists into editable ramp settings, and names a ramp for display by finding
 * the preset whose entry list matches it exactly.
 */
#include "quibcore/convert/coverage_ramp_settings.h"

#include <algorithm>

#include "quibcore/model/preset_lookup.h"

namespace quib {

CoverageRampSettings coverage_ramp_settings_from_preset(std::span<const CoverageRampEntry> entries) {
  return CoverageRampSettings{{entries.begin(), entries.end()}};
}

const CoverageRampPreset* coverage_ramp_preset_for_settings(const CoverageRampSettings& ramp) {
  for (const CoverageRampPreset& preset : COVERAGE_RAMP_PRESETS) {
    // Equality compares each entry's enabled flag, code and percentage in order, so disabling or
    // reordering one entry makes the ramp fall back to the custom name.
    if (std::ranges::equal(preset.entries, ramp.entries)) {
      return &preset;
    }
  }
  return nullptr;
}

std::string ramp_preset_text(const CoverageRampPreset& preset) {
  std::string text;
  text.reserve(preset.label.size() + 2 + preset.preview.size());
  text.append(preset.label).append("  ").append(preset.preview);
  return text;
}

std::string current_coverage_ramp_text(const CoverageRampSettings& ramp) {
  const CoverageRampPreset* preset = coverage_ramp_preset_for_settings(ramp);
  return preset != nullptr ? ramp_preset_text(*preset) : std::string(CUSTOM_PRESET_NAME);
}

}  // namespace quib
