#pragma once
// Shared pieces of the application-shell tests: a render job that needs no engine and file dialogs
// that answer by themselves.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quibapp/shell/file_dialogs.h"
#include "quibapp/shell/render_worker.h"

namespace quib::test {

// A job without the engine: reports the two progress messages of a real job, "pre-renders" by copying
// the source and "converts" to a blank grid of one cell per pixel of the selection (or image), with
// a raster of 8x16 pixels per cell.
inline RenderJob passthrough_render_job() {
  return [](RenderRequest r, const RenderProgressCallback& progress) -> std::optional<RenderJobResult> {
    if (!progress(r.label + ": applying pre-render colors and effects...")) return std::nullopt;
    if (!progress(r.label + ": building ANSI preview...")) return std::nullopt;
    const PixelRect area = r.selection.value_or(PixelRect{0, 0, r.width, r.height});
    RenderJobResult result;
    result.grid.width = area.x1 - area.x0;
    result.grid.height = area.y1 - area.y0;
    result.grid.cells.resize(result.grid.width * result.grid.height);
    result.preview_image.width = static_cast<std::uint32_t>(result.grid.width * 8);
    result.preview_image.height = static_cast<std::uint32_t>(result.grid.height * 16);
    result.preview_image.rgba.assign(std::size_t{result.preview_image.width} * result.preview_image.height * 4, 0);
    result.prepared_rgba = r.source_rgba;
    result.selection = r.selection;
    result.label = std::move(r.label);
    result.job_id = r.job_id;
    result.width = r.width;
    result.height = r.height;
    return result;
  };
}

// Answers every dialog with `answer` and remembers what it was asked.
struct RecordingDialogs final : FileDialogs {
  std::optional<std::filesystem::path> answer;
  std::vector<std::string> titles;
  std::vector<std::string> proposed_names;
  std::vector<std::optional<std::filesystem::path>> start_dirs;
  std::vector<std::vector<std::string>> extensions;
  std::optional<std::string> unavailable;  // set: no dialog can be shown, for this reason

  std::optional<std::string> unavailable_reason() override { return unavailable; }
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
