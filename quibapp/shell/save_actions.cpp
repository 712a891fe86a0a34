/*
 * Decides whether each Save menu export may run and carries one out. refusal gives the first
 * failing check: a source must be loaded, then the format's own check on the preview grid and the
 * profile's colour mode must pass. save_buttons uses it to enable buttons, and run_export uses it
 * before doing anything. run_export then asks the file dialogs for a destination, writes the
 * preview grid, and puts the error or the saved message on the status line.
 */
#include "quibapp/shell/save_actions.h"

#include <fmt/format.h>

namespace quib {

namespace {

// A lead byte sets the sequence length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4), and each
// following byte must be 10xxxxxx. For example, C3 A9 passes, while a lone C3 fails because i +
// len runs past the end.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80             ? 1
                            : (c & 0xE0) == 0xC0 ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::uint8_t color_mode(const QuibApp& app) {
  return app.profile().color_mode;
}

// The first check a click fails, or nothing. Without a source the grid on show is the placeholder.
Status refusal(const QuibApp& app, OutputFormat kind) {
  if (!app.source_loaded()) return Status::fail(std::string(NOTHING_TO_SAVE));
  return check_output_format(kind, app.preview_grid, color_mode(app));
}

}  // namespace

std::array<SaveButton, 4> save_buttons(const QuibApp& app) {
  std::array<SaveButton, 4> buttons;
  for (const OutputFormatRow& row : output_format_rows()) {
    // Each row's format, cast to an index, picks its slot; at() throws if an index is 4 or more,
    // and slots no row names keep their defaults.
    SaveButton& button = buttons.at(static_cast<std::size_t>(row.format));
    button.kind = row.format;
    button.label = fmt::format("Save {}", output_format_label(row.format, color_mode(app)));
    button.enabled = refusal(app, row.format).has_value();
  }
  return buttons;
}

std::string default_export_stem(const std::optional<std::filesystem::path>& source_path) {
  // A missing path, or one such as "dir/" with no filename, gives "output".
  if (!source_path || !source_path->has_filename()) return "output";
  const std::string stem = source_path->filename().stem().string();
  // For example, "photo.png" proposes "photo"; an empty stem or one that is not valid UTF-8 falls
  // back.
  if (stem.empty() || !valid_utf8(stem)) return "output";
  return stem;
}

std::string default_export_name(OutputFormat kind, const std::string& stem) {
  return fmt::format("{}{}", stem, output_extension(kind));
}

void run_export(QuibApp& app, OutputFormat kind, FileDialogs& dialogs) {
  if (Status refused = refusal(app, kind); !refused) {
    app.status = refused.error();
    return;
  }
  if (!dialogs_available(dialogs, app.status)) return;
  const std::string name = default_export_name(kind, default_export_stem(app.source_path));
  const std::optional<std::filesystem::path> path =
      dialogs.save_file("Save", name, {}, app.save_dialog_dir());
  // A cancelled dialog leaves the status line as it was.
  if (!path) return;
  Result<std::string> saved = save_output_file(kind, app.preview_grid, color_mode(app), *path);
  if (!saved) {
    app.status = saved.error();
    return;
  }
  app.status = std::move(saved).value();
  // save_dialog_dir offers this folder first next time.
  if (path->has_parent_path()) app.last_save_dir = path->parent_path();
}

}  // namespace quib
