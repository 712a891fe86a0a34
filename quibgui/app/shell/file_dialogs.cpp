/*
 * One image-file filter for dialogs, built on first use and shared.
 */
#include "quibgui/app/shell/file_dialogs.h"

namespace quib {

const FileFilter& image_file_filter() {
  static const FileFilter filter{"Images", {"png", "jpg", "jpeg", "bmp", "gif", "webp"}};
  return filter;
}

}  // namespace quib
