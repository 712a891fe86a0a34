/*
 * Saves and loads profile files. Saving encodes the settings and the chosen output profile index
 * as JSON and replaces the file atomically. Loading reads the file under the settings size cap,
 * parses it, checks its version and turns it into the settings that take effect. Every failure is
 * turned into a full status-line sentence, so callers show the text unchanged.
 */
#include "quibapp/settings_files/profile_file.h"

#include <fmt/format.h>

#include <algorithm>

#include "quibcore/model/output_profile.h"
#include "quibcore/model/output_target.h"
#include "quibapp/io/atomic_file.h"
#include "quibapp/io/bounded_read.h"

namespace quib {

Result<std::string> run_save_profile(const std::filesystem::path& path, const ConversionSettings& settings,
                                     std::size_t profile_index) {
  AppProfile profile;
  // Always the current version, which is the only one read_profile_file accepts.
  profile.version = APP_PROFILE_VERSION;
  profile.selected_profile = profile_index;
  profile.settings = settings;
  Result<std::string> document = app_profile_to_json(profile);
  if (!document) {
    return Result<std::string>::fail(
        fmt::format("Failed to save profile: Failed to encode profile: {}", document.error()));
  }
  Status written = write_file_atomically(path, document.value());
  if (!written) {
    return Result<std::string>::fail(
        fmt::format("Failed to save profile: Failed to write {}: {}", path.string(), written.error()));
  }
  return Result<std::string>::ok(fmt::format("Saved profile: {}", path.string()));
}

Result<AppProfile> read_profile_file(const std::filesystem::path& path) {
  const FileRead<std::string> read = read_file_bounded<std::string>(path, SETTINGS_FILE_MAX_BYTES);
  // An oversized file gets its own wording, ahead of the general read failure, and is reported as
  // a parse failure; the cap shows as 16 MiB because SETTINGS_FILE_MAX_BYTES is 16 * 1024 * 1024.
  if (read.failure && read.failure->kind == FileReadError::OverLimit) {
    return Result<AppProfile>::fail(fmt::format("Failed to parse {}: the file is larger than {} MiB",
                                                path.string(), SETTINGS_FILE_MAX_BYTES / (1024 * 1024)));
  }
  if (read.failure)
    return Result<AppProfile>::fail(
        fmt::format("Failed to read {}: {}", path.string(), read.failure->text()));
  Result<AppProfile> profile = app_profile_from_json(read.bytes);
  if (!profile)
    return Result<AppProfile>::fail(fmt::format("Failed to parse {}: {}", path.string(), profile.error()));
  // A file that parses but carries another version is refused, and its version goes into the
  // message.
  if (profile.value().version != APP_PROFILE_VERSION) {
    return Result<AppProfile>::fail(
        fmt::format("Unsupported profile version {} in {}", profile.value().version, path.string()));
  }
  return profile;
}

AppliedProfile apply_profile(const AppProfile& profile) {
  AppliedProfile applied;
  applied.settings = profile.settings;
  // Larger stored indices are clamped to PROFILE_AVATAR rather than refused, so any number in the
  // file loads.
  const auto stored =
      static_cast<std::size_t>(std::min<std::uint64_t>(profile.selected_profile, PROFILE_AVATAR));
  set_output_profile(applied.settings, applied.profile_index, stored);
  // Runs after the index is set from the file, so the mode sync works on that index.
  sync_output_profile_for_mode(applied.settings, applied.profile_index);
  return applied;
}

Result<LoadedProfile> run_load_profile(const std::filesystem::path& path) {
  Result<AppProfile> profile = read_profile_file(path);
  // The read failure's text already names the file, so only the prefix is added.
  if (!profile)
    return Result<LoadedProfile>::fail(fmt::format("Failed to load profile: {}", profile.error()));
  return Result<LoadedProfile>::ok(
      {apply_profile(profile.value()), fmt::format("Loaded profile: {}", path.string())});
}

}  // namespace quib
