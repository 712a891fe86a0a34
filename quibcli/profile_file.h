#pragma once
// Reading and writing profile files as the GUI's Profile menu does, with its messages.

#include <cstddef>
#include <filesystem>
#include <string>

#include "quibcore/util/result.h"
#include "quibgui/app/settings_json/app_profile.h"

namespace quib {

// Profiles are a few kilobytes; anything much larger was picked by mistake and is not read.
inline constexpr std::size_t PROFILE_FILE_MAX_BYTES = std::size_t{1} << 20;

// The profile in the file, version 1 only. Failures read "Failed to load profile: ..." around
// "Failed to read {path}: {error}", "Failed to parse {path}: {error}" or "Unsupported profile
// version {n} in {path}".
Result<AppProfile> load_profile_file(const std::filesystem::path& path);

// Writes the profile; the result is "Saved profile: {path}" or "Failed to save profile: ..." around
// "Failed to encode profile: {error}" or "Failed to write {path}: {error}".
Result<std::string> save_profile_file(const AppProfile& profile, const std::filesystem::path& path);

}  // namespace quib
