/*
 * Saves and loads the UI state through the shared settings-folder helpers, leaving the JSON
 * encoding and the range clamping to the ui_state functions.
 */
#include "quibapp/settings_files/ui_state_file.h"

#include <fmt/format.h>

#include "quibapp/settings_files/settings_folder.h"

namespace quib {

Status save_ui_state(const UiState& state, const std::filesystem::path& settings_folder) {
  Result<std::string> document = ui_state_to_json(state);
  if (!document) return Status::fail(fmt::format("Failed to encode UI state: {}", document.error()));
  return write_settings_file(settings_folder, UI_STATE_FILE_NAME, document.value());
}

std::optional<UiState> load_ui_state(const std::filesystem::path& settings_folder) {
  const std::optional<std::string> text = read_startup_settings_file(ui_state_path(settings_folder));
  if (!text) return std::nullopt;
  Result<UiState> state = ui_state_from_json(*text);
  // A file that parses but carries another version is treated like a missing one, so its sizes are
  // never clamped or used.
  if (!state || state.value().version != UI_STATE_VERSION) return std::nullopt;
  return clamp_ui_state(state.value());
}

}  // namespace quib
