#pragma once
// The saved effect presets file "pre_render_effects.json": the user's named effect stacks, read once
// at start-up and written whole after every change to the list.

#include <filesystem>
#include <span>
#include <vector>

#include "quibcore/prerender/effect_presets.h"
#include "quibcore/util/result.h"

namespace quib {

// Writes the whole list to the file in `settings_folder`, creating the folder first. Failures read
// "Failed to create {}: {}", "Failed to encode effect presets: {}" or "Failed to write {}: {}". The
// old file stays whole when the write fails.
Status save_saved_effect_presets(std::span<const SavedEffectsPreset> presets,
                                 const std::filesystem::path& settings_folder);

// The list of the file in `settings_folder`, sorted by name (saved_preset_list.h); empty when the
// file is missing, unreadable or malformed, which start-up does not report.
std::vector<SavedEffectsPreset> load_saved_effect_presets(const std::filesystem::path& settings_folder);

}  // namespace quib
