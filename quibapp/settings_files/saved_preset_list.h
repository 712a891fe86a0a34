#pragma once
// The saved effect presets list as the effects window edits it: names are trimmed, matched without
// regard to ASCII letter case, and kept in the order of their lower-cased names.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/prerender/effect_presets.h"
#include "quibcore/util/result.h"

namespace quib {

inline constexpr std::string_view PRESET_NAME_MISSING = "Enter a preset name first.";
inline constexpr std::string_view PRESET_NAME_UNMATCHED = "No saved preset matched that name.";

// `name` without leading and trailing white space (every Unicode White_Space character).
std::string trim_preset_name(std::string_view name);

// Equal when they differ at most in the letter case of ASCII letters.
bool preset_names_match(std::string_view a, std::string_view b);

// Whether "Delete" has something to delete: some saved name matches the trimmed `typed_name`.
bool saved_preset_name_exists(std::span<const SavedEffectsPreset> presets, std::string_view typed_name);

// The key names are ordered by: the name lower-cased (Unicode simple case mapping) in UTF-8, so that
// comparing keys byte by byte compares code points, shorter first on a common prefix.
std::string preset_sort_key(std::string_view name);

// Stable sort by preset_sort_key: names equal in lower case keep their order.
void sort_saved_effect_presets(std::vector<SavedEffectsPreset>& presets);

// Writes the whole list (save_saved_effect_presets with the settings folder, in the program).
using SavedPresetsWriter = std::function<Status(std::span<const SavedEffectsPreset>)>;

// What a Save or Delete leaves for the window: the status line, and whether the name field empties.
struct PresetCommandOutcome {
  std::string status;
  bool clear_name_field = false;
};

// "Save": stores `current` under the trimmed `typed_name`, replacing the settings (and the letter
// case) of an entry whose name matches in place, or adding an entry and re-sorting; then writes the
// list. The list keeps the change when the write fails; the status is then the write's error.
PresetCommandOutcome save_effect_preset(std::vector<SavedEffectsPreset>& presets, std::string_view typed_name,
                                        const PreRenderEffectsSettings& current,
                                        const SavedPresetsWriter& write);

// "Delete": removes every entry whose name matches the trimmed `typed_name`, then writes the list.
PresetCommandOutcome delete_effect_preset(std::vector<SavedEffectsPreset>& presets,
                                          std::string_view typed_name, const SavedPresetsWriter& write);

}  // namespace quib
