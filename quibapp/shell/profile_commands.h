#pragma once
// The Profile menu's commands: the dialogs around the profile file's save and load, and what a
// loaded profile changes in the window beyond the settings.

#include <filesystem>

#include "quibapp/settings_files/profile_file.h"
#include "quibapp/shell/file_dialogs.h"
#include "quibapp/shell/quib_app.h"

namespace quib {

inline constexpr std::string_view PROFILE_FILE_NAME = "quibsolvanta.profile.json";

void save_profile_command(QuibApp& app, FileDialogs& dialogs);
void load_profile_command(QuibApp& app, FileDialogs& dialogs);

// Makes a loaded profile current: the last open folder, the settings and index, no Mode 4 font, an
// empty preset name, the status line, and a render job when an image is loaded.
void apply_loaded_profile(QuibApp& app, LoadedProfile loaded, const std::filesystem::path& path);

}  // namespace quib
