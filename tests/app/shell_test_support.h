#pragma once
// Shared pieces of the application-shell tests: a render job that needs no engine and file dialogs
// that answer by themselves.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quibgui/app/shell/file_dialogs.h"
#include "quibgui/app/shell/render_worker.h"

namespace quib::test {

// Prepares by copying the source and converts to a blank grid as large as the pixels it is given,
// with a raster of 8x16 pixels per cell.
inline RenderJob passthrough_render_job() {
  RenderJob job;
  job.prepare = [](const RenderRequest& r) { return *r.source_rgba; };
  job.build = [](const RenderRequest&, std::uint64_t w, std::uint64_t h, std::span<const std::uint8_t>) {
    RenderedPreview preview;
    preview.grid.width = w;
    preview.grid.height = h;
    preview.preview_image.width = static_cast<std::uint32_t>(w * 8);
    preview.preview_image.height = static_cast<std::uint32_t>(h * 16);
    preview.preview_image.rgba.assign(std::size_t{w} * 8 * h * 16 * 4, 0);
    return preview;
  };
  return job;
}

// Answers every dialog with `answer` and remembers what it was asked.
struct RecordingDialogs final : FileDialogs {
  std::optional<std::filesystem::path> answer;
  std::vector<std::string> titles;
  std::vector<std::string> proposed_names;
  std::vector<std::optional<std::filesystem::path>> start_dirs;
  std::vector<std::vector<std::string>> extensions;

  std::optional<std::filesystem::path> pick_file(std::string_view title, std::span<const FileFilter> filters,
                                                 const std::optional<std::filesystem::path>& start_dir) override {
    record(title, {}, filters, start_dir);
    return answer;
  }
  std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view proposed_name,
                                                 std::span<const FileFilter> filters,
                                                 const std::optional<std::filesystem::path>& start_dir) override {
    record(title, proposed_name, filters, start_dir);
    return answer;
  }

 private:
  void record(std::string_view title, std::string_view name, std::span<const FileFilter> filters,
              const std::optional<std::filesystem::path>& start_dir) {
    titles.emplace_back(title);
    proposed_names.emplace_back(name);
    start_dirs.push_back(start_dir);
    extensions.push_back(filters.empty() ? std::vector<std::string>{} : filters[0].extensions);
  }
};

}  // namespace quib::test
