#pragma once
// The profile commands: "Save Profile" writes the conversion settings and the output profile index
// to a file the user picked; "Load Profile" reads one back. Both give the status line's text.

#include <cstddef>
#include <filesystem>
#include <string>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/util/result.h"
#include "quibapp/settings_json/app_profile.h"

namespace quib {

// "Save Profile" after the dialog: writes a version-1 profile of `settings` and `profile_index` to `path`,
// replacing any earlier file whole (a failed write leaves it as it was). The value is "Saved profile:
// <path>"; the failure "Failed to save profile: Failed to encode profile: {}" or "Failed to save profile:
// Failed to write <path>: <reason>". On success the caller records the path's folder as the last save folder.
Result<std::string> run_save_profile(const std::filesystem::path& path, const ConversionSettings& settings,
                                     std::size_t profile_index);

// Reads and checks the profile at `path`. Failures are "Failed to read {}: {}", "Failed to parse {}:
// {}" (also for a file larger than any profile) and "Unsupported profile version {} in {}".
Result<AppProfile> read_profile_file(const std::filesystem::path& path);

// A profile's settings as they take effect: the stored index (above 5 read as 5) with its colour
// switches mirrored into the settings, then Mode 4's lock to the XBIN profile.
struct AppliedProfile {
  ConversionSettings settings;
  std::size_t profile_index = 0;
};
AppliedProfile apply_profile(const AppProfile& profile);

// "Load Profile" after the dialog. The value holds the applied settings and the status text "Loaded
// profile: <path>"; the failure is the whole status text "Failed to load profile: <why>", and then
// nothing may change. On success the caller, in this order, records the path's folder as the last
// open folder, takes the settings and index, drops a loaded Mode 4 font and its path, empties the
// effect preset name field, shows the status, and queues "Applying loaded profile" when a source
// image is loaded.
struct LoadedProfile {
  AppliedProfile applied;
  std::string status;
};
Result<LoadedProfile> run_load_profile(const std::filesystem::path& path);

}  // namespace quib
