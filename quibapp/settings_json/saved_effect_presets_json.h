#pragma once
// The saved effect presets file: a JSON array of {"name", "settings"} objects.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/prerender/effect_presets.h"
#include "quibcore/util/result.h"

namespace quib {

Result<std::string> saved_effect_presets_to_json(std::span<const SavedEffectsPreset> presets);

// The list in file order.
Result<std::vector<SavedEffectsPreset>> saved_effect_presets_from_json(std::string_view text);

}  // namespace quib
