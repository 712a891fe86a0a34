#pragma once
// The Profile menu's commands: the conversion settings and output profile saved to and loaded from a
// profile file the user picks.

#include <filesystem>

#include "quibgui/app/settings_json/app_profile.h"
#include "quibgui/app/shell/file_dialogs.h"
#include "quibgui/app/shell/quib_app.h"

namespace quib {

inline constexpr std::string_view PROFILE_FILE_NAME = "quibsolvanta.profile.json";

void save_profile_command(QuibApp& app, FileDialogs& dialogs);
void load_profile_command(QuibApp& app, FileDialogs& dialogs);

// Makes a read profile current (every step after the file was read and checked).
void apply_loaded_profile(QuibApp& app, const AppProfile& profile, const std::filesystem::path& path);

}  // namespace quib
