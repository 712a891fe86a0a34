/*
 * Connects the saved effect presets to their file. Saving encodes the list to JSON and passes the
 * text to write_settings_file under the presets file name. Loading reads the file through the
 * start-up reader, decodes it and sorts it, and drops any decode error.
 */
#include "quibapp/settings_files/saved_presets_file.h"

#include <fmt/format.h>

#include "quibapp/settings_files/saved_preset_list.h"
#include "quibapp/settings_files/settings_folder.h"
#include "quibapp/settings_json/saved_effect_presets_json.h"

namespace quib {

Status save_saved_effect_presets(std::span<const SavedEffectsPreset> presets,
                                 const std::filesystem::path& settings_folder) {
  Result<std::string> document = saved_effect_presets_to_json(presets);
  if (!document) return Status::fail(fmt::format("Failed to encode effect presets: {}", document.error()));
  return write_settings_file(settings_folder, SAVED_EFFECT_PRESETS_FILE_NAME, document.value());
}

std::vector<SavedEffectsPreset> load_saved_effect_presets(const std::filesystem::path& settings_folder) {
  const std::optional<std::string> text =
      read_startup_settings_file(saved_effect_presets_path(settings_folder));
  if (!text) return {};
  Result<std::vector<SavedEffectsPreset>> presets = saved_effect_presets_from_json(*text);
  if (!presets) return {};
  // Sorting on load means the caller gets the order set by sort_saved_effect_presets, whatever
  // order the file was written in.
  sort_saved_effect_presets(presets.value());
  return std::move(presets.value());
}

}  // namespace quib
