#pragma once
// Where the UI state and the saved effect presets live, and the two ways they are touched: read
// once at start-up (any trouble means "use the defaults") and replaced whole on every change.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quibcore/util/result.h"

namespace quib {

inline constexpr std::string_view SETTINGS_FOLDER_NAME = "presets";
inline constexpr std::string_view UI_STATE_FILE_NAME = "ui_state.json";
inline constexpr std::string_view SAVED_EFFECT_PRESETS_FILE_NAME = "pre_render_effects.json";

// The root of the source tree this program was built from: two levels above the application
// library's source folder. The same folder on every run of one build.
std::filesystem::path workspace_root();

// The folder of an installed program's settings (XDG base directories): $XDG_CONFIG_HOME/quibsolvanta
// when that is an absolute path, else <home>/.config/quibsolvanta. `home` is $HOME, or the
// account's home folder when that is unset.
inline constexpr std::string_view INSTALLED_SETTINGS_FOLDER_NAME = "quibsolvanta";
std::filesystem::path installed_settings_folder(const char* xdg_config_home, const char* home);

// The folder named by QUIB_SETTINGS_DIR when it is set and not empty (tests run the real program
// with one of their own); else, for a program run from its source tree, workspace_root() / "presets",
// and for an installed build (configured with QUIB_INSTALL_LAYOUT) installed_settings_folder() of
// its environment.
std::filesystem::path default_settings_folder();

std::filesystem::path ui_state_path(const std::filesystem::path& settings_folder);
std::filesystem::path saved_effect_presets_path(const std::filesystem::path& settings_folder);

// Creates `folder` with any missing parents and replaces `folder`/`file_name` with `document`.
// Failures read "Failed to create <folder>: <reason>" or "Failed to write <file>: <reason>".
Status write_settings_file(const std::filesystem::path& folder, std::string_view file_name,
                           std::string_view document);

// The text of a settings file read at start-up; nothing when it is missing, unreadable or larger
// than any file of ours, which start-up treats alike and does not report.
std::optional<std::string> read_startup_settings_file(const std::filesystem::path& file);

}  // namespace quib
