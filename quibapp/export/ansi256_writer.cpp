/*
 * Builds 256-colour ANSI art from a grid in one pass: each cell adds its glyph byte, led by a
 * reset-and-colour sequence when the line has just started or the cell's fg or bg index differs
 * from the cell before. The byte builder is pure, and the file writer hands its result to the
 * atomic file write.
 */
#include "quibapp/export/ansi256_writer.h"

#include <fmt/format.h>

#include "quibapp/export/cell_bytes.h"
#include "quibapp/io/atomic_file.h"

namespace quib {
namespace {

// Grids at least this wide rely on the terminal's own wrap and get no line breaks.
constexpr std::uint64_t WRAP_COLUMNS = 80;

}  // namespace

std::vector<std::uint8_t> ansi256_file_bytes(const PreviewGrid& grid) {
  std::vector<std::uint8_t> out;
  append_ascii(out, "\x1b[0m");
  // Forces a colour sequence before the first cell and after each line break, since a line break
  // resets the run of colours.
  bool line_start = true;
  // A default cell; line_start is true for the first cell, so previous is never compared before it
  // is set.
  PreviewCell previous;
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const PreviewCell cell = cell_or_blank(grid, x, y);
      if (line_start || cell.fg_index != previous.fg_index || cell.bg_index != previous.bg_index) {
        append_ascii(out, fmt::format("\x1b[0;38;5;{};48;5;{}m", cell.fg_index, cell.bg_index));
      }
      out.push_back(glyph_byte(cell));
      line_start = false;
      previous = cell;
    }
    // A 40-column grid gets CR LF after every row; an 80- or 100-column grid gets none, so
    // line_start stays false and the colours carry on into the next row.
    if (grid.width < WRAP_COLUMNS) {
      append_ascii(out, "\r\n");
      line_start = true;
    }
  }
  append_ascii(out, "\x1b[0m");
  return out;
}

Status write_ansi256_file(const PreviewGrid& grid, const std::filesystem::path& path) {
  return write_file_atomically(path, ansi256_file_bytes(grid));
}

}  // namespace quib
