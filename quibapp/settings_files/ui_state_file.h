#pragma once
// The UI state file "ui_state.json": the interface zoom and the tool-window font size, read once at
// start-up and written whenever either changes.

#include <filesystem>
#include <optional>

#include "quibcore/util/result.h"
#include "quibapp/settings_json/ui_state.h"

namespace quib {

// Writes `state` to the file in `settings_folder`, creating the folder first. Failures read "Failed
// to create {}: {}", "Failed to encode UI state: {}" or "Failed to write {}: {}". The old file stays
// whole when the write fails.
Status save_ui_state(const UiState& state, const std::filesystem::path& settings_folder);

// The sizes of a readable version-1 file, clamped to their ranges; nothing for a missing, unreadable,
// malformed or other-version file (start-up then uses the defaults and says nothing).
std::optional<UiState> load_ui_state(const std::filesystem::path& settings_folder);

}  // namespace quib
