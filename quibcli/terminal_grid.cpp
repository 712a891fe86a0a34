#include "quibcli/terminal_grid.h"

#include <fmt/format.h>

#include "quibcli/cp437_text.h"
#include "quibcore/util/utf8.h"
#include "quibcore/color/palette.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/cell_bytes.h"

namespace quib {
namespace {

// The SGR parameters of one cell's colours, without the ESC [ and the final m.
std::string cell_colors(const PreviewCell& cell, std::uint8_t color_mode, TerminalColors colors) {
  if (color_mode == COLOR_MODE_ANSI_256) return fmt::format("38;5;{};48;5;{}", cell.fg_index, cell.bg_index);
  const std::uint8_t attr = dos_attr_from_preview_cell(cell);
  const unsigned fg = attr & 0x0F;
  unsigned bg = attr >> 4;
  // Without iCE the top attribute bit is blink, not a bright background.
  const bool blink = color_mode != COLOR_MODE_ICE && bg >= 8;
  if (blink) bg &= 7;
  std::string sgr;
  if (colors == TerminalColors::TrueColor) {
    const Palette& vga = vga16_palette();
    sgr = fmt::format("38;2;{};{};{};48;2;{};{};{}", vga[fg].r, vga[fg].g, vga[fg].b, vga[bg].r, vga[bg].g,
                      vga[bg].b);
  } else {
    sgr = fmt::format("{};{}", (fg >= 8 ? 90 : 30) + VGA_TO_SGR[fg & 7], (bg >= 8 ? 100 : 40) + VGA_TO_SGR[bg & 7]);
  }
  return blink ? sgr + ";5" : sgr;
}

}  // namespace

TerminalColors terminal_colors_from_colorterm(std::string_view colorterm) {
  return colorterm == "truecolor" || colorterm == "24bit" ? TerminalColors::TrueColor : TerminalColors::Ansi16;
}

std::string terminal_grid_text(const PreviewGrid& grid, std::uint8_t color_mode, TerminalColors colors) {
  std::string text;
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    std::string last;
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const PreviewCell cell = cell_or_blank(grid, x, y);
      std::string sgr = cell_colors(cell, color_mode, colors);
      if (sgr != last) {
        // A full reset first: a blink of the previous cell must not carry over.
        text += fmt::format("\x1b[0;{}m", sgr);
        last = std::move(sgr);
      }
      append_utf8(text, cp437_to_unicode(glyph_byte(cell)));
    }
    text += "\x1b[0m\n";
  }
  return text;
}

}  // namespace quib
