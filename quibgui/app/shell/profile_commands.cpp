/*
 * Saves and loads the application's profile: the output profile index and the conversion settings,
 * written as JSON to a file chosen through the dialogs, then read back, checked and applied. Every
 * outcome, success or failure, is reported through app.status rather than returned, and a
 * cancelled dialog leaves the app untouched. Applying a loaded profile also clears the custom font
 * and preset name and queues a render, so the preview matches the new settings.
 */
#include "quibgui/app/shell/profile_commands.h"

#include <algorithm>

#include <fmt/format.h>

#include "quibcore/model/output_target.h"
#include "quibgui/app/shell/settings_files.h"

namespace quib {

namespace {

// The file read and checked, or the message saying why not.
Result<AppProfile> read_profile(const std::filesystem::path& path) {
  const Result<std::string> text = read_text_file(path);
  if (!text) return Result<AppProfile>::fail(text.error());
  Result<AppProfile> profile = app_profile_from_json(text.value());
  // A parse error names the file. A read error passes through unchanged, carrying read_text_file's
  // own text.
  if (!profile) return Result<AppProfile>::fail(fmt::format("Failed to parse {}: {}", path.string(), profile.error()));
  // Only the exact current version is accepted; older and newer files are both refused.
  if (profile.value().version != APP_PROFILE_VERSION)
    return Result<AppProfile>::fail(
        fmt::format("Unsupported profile version {} in {}", profile.value().version, path.string()));
  return profile;
}

}  // namespace

void save_profile_command(QuibApp& app, FileDialogs& dialogs) {
  const std::optional<std::filesystem::path> path =
      dialogs.save_file("Save Profile", PROFILE_FILE_NAME, {}, app.save_dialog_dir());
  if (!path) return;
  const AppProfile profile{APP_PROFILE_VERSION, app.output_profile_index, app.settings};
  const Result<std::string> text = app_profile_to_json(profile);
  if (!text) {
    app.status = fmt::format("Failed to save profile: Failed to encode profile: {}", text.error());
    return;
  }
  if (Status written = replace_file_text(*path, text.value()); !written) {
    app.status = fmt::format("Failed to save profile: {}", written.error());
    return;
  }
  // The folder is remembered only after the write succeeded.
  if (path->has_parent_path()) app.last_save_dir = path->parent_path();
  app.status = fmt::format("Saved profile: {}", path->string());
}

void load_profile_command(QuibApp& app, FileDialogs& dialogs) {
  const FileFilter filters[] = {{"quibSolvanta Profile", {"json", "profile"}}};
  const std::optional<std::filesystem::path> path = dialogs.pick_file("Load Profile", filters, app.open_dialog_dir());
  if (!path) return;
  const Result<AppProfile> profile = read_profile(*path);
  if (!profile) {
    app.status = fmt::format("Failed to load profile: {}", profile.error());
    return;
  }
  apply_loaded_profile(app, profile.value(), *path);
}

void apply_loaded_profile(QuibApp& app, const AppProfile& profile, const std::filesystem::path& path) {
  if (path.has_parent_path()) app.last_open_dir = path.parent_path();
  // An out-of-range index is clamped to the last output profile: with 4 profiles, a stored 9
  // selects index 3.
  const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(profile.selected_profile, OUTPUT_PROFILE_COUNT - 1));
  app.settings = profile.settings;
  // The settings are replaced before the index is set, so set_output_profile and the mode sync act
  // on the loaded settings, not the old ones.
  set_output_profile(app.settings, app.output_profile_index, index);
  sync_output_profile_for_mode(app.settings, app.output_profile_index);
  // The custom font and preset name are cleared, so none from before the load stays in effect.
  app.custom_font.reset();
  app.custom_font_path.reset();
  app.preset_name.clear();
  app.status = fmt::format("Loaded profile: {}", path.string());
  app.queue_render_job("Applying loaded profile");
}

}  // namespace quib
