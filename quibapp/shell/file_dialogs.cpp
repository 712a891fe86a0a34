/*
 * Holds the image dialog filter, built once on first use, and a check that puts the dialogs'
 * unavailable reason into the status line.
 */
#include "quibapp/shell/file_dialogs.h"

#include <utility>

namespace quib {

const FileFilter& image_file_filter() {
  static const FileFilter filter{"Images", {"png", "jpg", "jpeg", "bmp", "gif", "webp"}};
  return filter;
}

bool dialogs_available(FileDialogs& dialogs, std::string& status) {
  std::optional<std::string> reason = dialogs.unavailable_reason();
  if (!reason) return true;
  status = std::move(*reason);
  return false;
}

}  // namespace quib
