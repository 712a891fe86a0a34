#pragma once
// The settings folder and the UI state file in it. A save never leaves a half-written or emptied
// file behind: the new text goes to a temporary file beside the old one and is renamed over it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quibcore/util/result.h"
#include "quibgui/app/settings_json/ui_state.h"

namespace quib {

inline constexpr std::string_view SETTINGS_FOLDER_NAME = "presets";
inline constexpr std::string_view UI_STATE_FILE_NAME = "ui_state.json";

std::filesystem::path settings_folder(const std::filesystem::path& workspace_root);

// Creates the folder if needed, writes `text` to a temporary file in it and renames that over `path`.
// Errors read "Failed to create <folder>: <why>" or "Failed to write <path>: <why>".
Status replace_file_text(const std::filesystem::path& path, std::string_view text);

// The whole file, or "Failed to read <path>: <why>".
Result<std::string> read_text_file(const std::filesystem::path& path);

// The file's record, whatever its version; nothing when it is missing, unreadable or malformed.
std::optional<UiState> read_ui_state_file(const std::filesystem::path& path);

Status write_ui_state_file(const std::filesystem::path& path, const UiState& state);

}  // namespace quib
