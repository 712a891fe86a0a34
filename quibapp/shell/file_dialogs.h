#pragma once
// The native file dialogs, behind an interface so the views can be driven without a desktop.
// Both calls block until the user closes the dialog.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, lower case
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::filesystem::path> pick_file(std::string_view title, std::span<const FileFilter> filters,
                                                         const std::optional<std::filesystem::path>& start_dir) = 0;
  virtual std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view proposed_name,
                                                         std::span<const FileFilter> filters,
                                                         const std::optional<std::filesystem::path>& start_dir) = 0;
  // Why no dialog can be shown at all (say the desktop toolkit could not start); nothing while they work.
  virtual std::optional<std::string> unavailable_reason() { return std::nullopt; }
};

// True when a dialog can be shown; otherwise `status` says why, so a menu command never does nothing.
bool dialogs_available(FileDialogs& dialogs, std::string& status);

// The filter of the Load Image dialog.
const FileFilter& image_file_filter();

}  // namespace quib
