/*
 * Shows GTK 3 native file choosers for opening and saving. GTK starts once, on first use. If it
 * cannot start, both pickers return nothing and unavailable_reason gives a message instead. run
 * builds the chooser and adds the filters and the start folder. When saving, it also adds the
 * proposed name with overwrite confirmation. It then runs the chooser modally and returns the path
 * of the accepted file.
 */
#include "quibgui/platform/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace quib {

namespace {

// GTK's start-up failure carries no reason of its own; it nearly always means no usable display.
constexpr const char* GTK_UNAVAILABLE_MESSAGE = "Cannot open a file dialog: GTK could not start on this display.";

bool gtk_ready() {
  // The function-local static runs gtk_init_check once. A failed start is never retried, and later
  // calls return the cached result.
  static const bool ready = gtk_init_check(nullptr, nullptr) == TRUE;
  return ready;
}

// A deleter that drops the reference held on the native chooser when the unique_ptr goes out of
// scope.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

void add_filters(GtkFileChooser* chooser, std::span<const FileFilter> filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& ext : filter.extensions) {
      // Patterns match case-sensitively; PHOTO.JPG is as much an image as photo.jpg.
      std::string upper = ext;
      // Each extension adds two patterns; for example, jpg gives *.jpg and *.JPG.
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
      gtk_file_filter_add_pattern(gtk_filter, ("*." + ext).c_str());
      gtk_file_filter_add_pattern(gtk_filter, ("*." + upper).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the reference
  }
}

std::optional<std::filesystem::path> run(GtkFileChooserAction action, std::string_view title,
                                         std::string_view proposed_name, std::span<const FileFilter> filters,
                                         const std::optional<std::filesystem::path>& start_dir) {
  // Without GTK the result looks the same as a cancelled dialog; callers tell the two apart
  // through unavailable_reason.
  if (!gtk_ready()) return std::nullopt;
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::unique_ptr<GtkFileChooserNative, GObjectUnref> dialog(gtk_file_chooser_native_new(
      std::string(title).c_str(), nullptr, action, saving ? "_Save" : "_Open", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  add_filters(chooser, filters);
  if (start_dir) gtk_file_chooser_set_current_folder(chooser, start_dir->c_str());
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, std::string(proposed_name).c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    // An accepted choice without a local file name yields no path. The caller owns the name GTK
    // returns, so it is freed after copying.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get()));
  // Let GTK take the closed dialog off the screen before the frame loop resumes.
  while (gtk_events_pending()) gtk_main_iteration();
  return chosen;
}

}  // namespace

std::optional<std::filesystem::path> GtkFileDialogs::pick_file(std::string_view title,
                                                               std::span<const FileFilter> filters,
                                                               const std::optional<std::filesystem::path>& start_dir) {
  // An open dialog has no proposed name; run uses the name only when saving.
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, title, {}, filters, start_dir);
}

std::optional<std::filesystem::path> GtkFileDialogs::save_file(std::string_view title, std::string_view proposed_name,
                                                               std::span<const FileFilter> filters,
                                                               const std::optional<std::filesystem::path>& start_dir) {
  return run(GTK_FILE_CHOOSER_ACTION_SAVE, title, proposed_name, filters, start_dir);
}

std::optional<std::string> GtkFileDialogs::unavailable_reason() {
  if (gtk_ready()) return std::nullopt;
  return std::string(GTK_UNAVAILABLE_MESSAGE);
}

}  // namespace quib
