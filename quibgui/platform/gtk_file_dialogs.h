#pragma once
// File dialogs through GTK 3's native file chooser (the desktop portal where there is one).

#include "quibapp/shell/file_dialogs.h"

namespace quib {

class GtkFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> pick_file(std::string_view title, std::span<const FileFilter> filters,
                                                 const std::optional<std::filesystem::path>& start_dir) override;
  std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view proposed_name,
                                                 std::span<const FileFilter> filters,
                                                 const std::optional<std::filesystem::path>& start_dir) override;
  std::optional<std::string> unavailable_reason() override;
};

}  // namespace quib
