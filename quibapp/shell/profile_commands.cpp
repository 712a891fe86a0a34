/*
 * Drives the Profile menu. Each command checks that dialogs work, asks for a path, runs the
 * profile file save or load, and writes the outcome to the status line. A cancelled dialog changes
 * nothing, and a failed save or load shows its error and leaves the settings alone. A successful
 * load goes through apply_loaded_profile.
 */
#include "quibapp/shell/profile_commands.h"

#include <utility>

#include "quibapp/settings_files/profile_file.h"

namespace quib {

void save_profile_command(QuibApp& app, FileDialogs& dialogs) {
  if (!dialogs_available(dialogs, app.status)) return;
  const std::optional<std::filesystem::path> path =
      dialogs.save_file("Save Profile", PROFILE_FILE_NAME, {}, app.save_dialog_dir());
  if (!path) return;
  const Result<std::string> saved = run_save_profile(*path, app.settings, app.output_profile_index);
  if (!saved) {
    app.status = saved.error();
    return;
  }
  // The folder is remembered only after a successful save.
  if (path->has_parent_path()) app.last_save_dir = path->parent_path();
  app.status = saved.value();
}

void load_profile_command(QuibApp& app, FileDialogs& dialogs) {
  if (!dialogs_available(dialogs, app.status)) return;
  const FileFilter filters[] = {{"quibSolvanta Profile", {"json", "profile"}}};
  const std::optional<std::filesystem::path> path = dialogs.pick_file("Load Profile", filters, app.open_dialog_dir());
  if (!path) return;
  Result<LoadedProfile> loaded = run_load_profile(*path);
  if (!loaded) {
    app.status = loaded.error();
    return;
  }
  apply_loaded_profile(app, std::move(loaded).value(), *path);
}

void apply_loaded_profile(QuibApp& app, LoadedProfile loaded, const std::filesystem::path& path) {
  if (path.has_parent_path()) app.last_open_dir = path.parent_path();
  app.settings = std::move(loaded.applied.settings);
  app.output_profile_index = loaded.applied.profile_index;
  app.custom_font.reset();
  app.custom_font_path.reset();
  app.preset_name.clear();
  app.status = std::move(loaded.status);
  // queue_render_job returns at once when no source image is loaded, so the status set just above
  // stays shown.
  app.queue_render_job("Applying loaded profile");
}

}  // namespace quib
