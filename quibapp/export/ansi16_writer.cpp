#include "quibapp/export/ansi16_writer.h"

#include <fmt/format.h>

#include <array>
#include <string>

#include "quibapp/export/cell_bytes.h"
#include "quibapp/io/atomic_file.h"

namespace quib {
namespace {

// Every sequence starts from a full reset and states the whole attribute, so a viewer that missed
// the previous one still shows the right colours.
void append_sgr(std::vector<std::uint8_t>& out, std::uint8_t attr) {
  std::string sgr = "\x1b[0";
  if (attr & 0x80) sgr += ";5";
  if (attr & 0x08) sgr += ";1";
  sgr += fmt::format(";{};{}m", 30 + VGA_TO_SGR[attr & 7], 40 + VGA_TO_SGR[(attr >> 4) & 7]);
  append_ascii(out, sgr);
}

}  // namespace

Result<std::vector<std::uint8_t>> ansi16_file_bytes(const PreviewGrid& grid) {
  if (grid.width > ANSI16_MAX_COLUMNS) {
    return Result<std::vector<std::uint8_t>>::fail(std::string(ANSI16_WIDTH_ERROR));
  }
  std::vector<std::uint8_t> out;
  append_ascii(out, "\x1b[0m");
  constexpr int NO_ATTR = -1;  // forces a sequence: start of file, after a line break
  int last_attr = NO_ATTR;
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const PreviewCell cell = cell_or_blank(grid, x, y);
      const std::uint8_t attr = dos_attr_from_preview_cell(cell);
      if (last_attr != static_cast<int>(attr)) {
        append_sgr(out, attr);
        last_attr = attr;
      }
      out.push_back(glyph_byte(cell));
    }
    // An 80-column terminal wraps by itself; a line break there would leave an empty line.
    if (grid.width != ANSI16_MAX_COLUMNS) {
      append_ascii(out, "\r\n");
      last_attr = NO_ATTR;
    }
  }
  append_ascii(out, "\x1b[0m");
  return Result<std::vector<std::uint8_t>>::ok(std::move(out));
}

Status write_ansi16_file(const PreviewGrid& grid, const std::filesystem::path& path) {
  auto bytes = ansi16_file_bytes(grid);
  if (!bytes) return Status::fail(bytes.error());
  return write_file_atomically(path, bytes.value());
}

}  // namespace quib
