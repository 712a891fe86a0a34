#include "quibapp/shell/save_actions.h"

#include <fmt/format.h>

#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/xbin_writer.h"

namespace quib {

namespace {

bool has_data(const QuibApp& app) { return app.source_loaded() && !app.preview_grid.cells.empty(); }

bool is_256(const QuibApp& app) { return app.profile().color_mode == COLOR_MODE_ANSI_256; }

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The first check a click fails, or nothing.
std::optional<std::string> refusal(const QuibApp& app, ExportKind kind) {
  if (!has_data(app)) return "No ANSI data to save yet.";
  if (kind == ExportKind::Ansi && app.preview_grid.mode4)
    return "Mode 4 uses a custom XBIN font. Save XBIN or PNG instead of ANSI.";
  if (kind == ExportKind::Bin && app.preview_grid.mode4)
    return "Mode 4 uses a custom XBIN font. BIN cannot store that font data.";
  if (kind == ExportKind::Bin && is_256(app))
    return "BIN export only supports 16-color output. Use Save ANSI-256 or Save XBIN.";
  return std::nullopt;
}

// Writes the file and gives the status message.
std::string write_export(const QuibApp& app, ExportKind kind, const std::filesystem::path& path, bool& ok) {
  const PreviewGrid& grid = app.preview_grid;
  const std::string shown = path.string();
  switch (kind) {
    case ExportKind::Ansi: {
      const char* name = is_256(app) ? "ANSI-256" : "ANSI";
      const Status written = is_256(app) ? write_ansi256_file(grid, path) : write_ansi16_file(grid, path);
      ok = written.has_value();
      return ok ? fmt::format("Saved {}: {}", name, shown) : fmt::format("Failed to save {}: {}", name, written.error());
    }
    case ExportKind::Bin: {
      const Status written = write_bin_file(grid, path);
      ok = written.has_value();
      return ok ? fmt::format("Saved BIN: {}", shown) : fmt::format("Failed to save BIN: {}", written.error());
    }
    case ExportKind::Xbin: {
      const Result<XbinKind> written = write_xbin_file(grid, app.profile().color_mode, path);
      ok = written.has_value();
      if (!ok) return fmt::format("Failed to save XBIN: {}", written.error());
      switch (written.value()) {
        case XbinKind::Mode4Font: return fmt::format("Saved XBIN with custom font: {}", shown);
        case XbinKind::Palette16: return fmt::format("Saved XBIN: {}", shown);
        case XbinKind::Reduced256:
          return fmt::format("Saved XBIN: {} (ANSI-256 reduced to a custom 16-color palette)", shown);
      }
      return fmt::format("Saved XBIN: {}", shown);
    }
    case ExportKind::Png: {
      const Status written = export_preview_image(grid, path);
      ok = written.has_value();
      return ok ? fmt::format("Saved PNG: {}", shown) : fmt::format("Failed to save PNG: {}", written.error());
    }
  }
  ok = false;
  return {};
}

}  // namespace

std::array<SaveButton, 4> save_buttons(const QuibApp& app) {
  const bool data = has_data(app);
  const bool mode4 = app.preview_grid.mode4;
  return {{{ExportKind::Ansi, is_256(app) ? "Save ANSI-256" : "Save ANSI", data && !mode4},
           {ExportKind::Bin, "Save BIN", data && !mode4 && !is_256(app)},
           {ExportKind::Xbin, "Save XBIN", data},
           {ExportKind::Png, "Save PNG", data}}};
}

std::string default_export_stem(const std::optional<std::filesystem::path>& source_path) {
  if (!source_path || !source_path->has_filename()) return "output";
  const std::string stem = source_path->filename().stem().string();
  if (stem.empty() || !valid_utf8(stem)) return "output";
  return stem;
}

std::string default_export_name(ExportKind kind, const std::string& stem) {
  switch (kind) {
    case ExportKind::Ansi: return fmt::format("{}.ans", stem);
    case ExportKind::Bin: return fmt::format("{}.bin", stem);
    case ExportKind::Xbin: return fmt::format("{}.xb", stem);
    case ExportKind::Png: return fmt::format("{}.png", stem);
  }
  return stem;
}

void run_export(QuibApp& app, ExportKind kind, FileDialogs& dialogs) {
  if (std::optional<std::string> refused = refusal(app, kind)) {
    app.status = std::move(*refused);
    return;
  }
  if (!dialogs_available(dialogs, app.status)) return;
  const std::string name = default_export_name(kind, default_export_stem(app.source_path));
  const std::optional<std::filesystem::path> path = dialogs.save_file("Save", name, {}, app.save_dialog_dir());
  if (!path) return;
  bool ok = false;
  app.status = write_export(app, kind, *path, ok);
  if (ok && path->has_parent_path()) app.last_save_dir = path->parent_path();
}

}  // namespace quib
