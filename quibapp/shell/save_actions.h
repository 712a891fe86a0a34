#pragma once
// The four exports of the Save menu: when each may run, the names they propose and what they report.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "quibapp/export/output_formats.h"
#include "quibapp/shell/file_dialogs.h"
#include "quibapp/shell/quib_app.h"

namespace quib {

struct SaveButton {
  OutputFormat kind = OutputFormat::Ansi;
  std::string label;
  bool enabled = false;
};

// Top to bottom: ANSI (or ANSI-256), BIN, XBIN, PNG.
std::array<SaveButton, 4> save_buttons(const QuibApp& app);

// The source file's stem, or "output" when there is none usable.
std::string default_export_stem(const std::optional<std::filesystem::path>& source_path);
std::string default_export_name(OutputFormat kind, const std::string& stem);

// Checks, asks for a destination, writes and reports on the status line. A cancelled dialog does
// nothing more.
void run_export(QuibApp& app, OutputFormat kind, FileDialogs& dialogs);

}  // namespace quib
