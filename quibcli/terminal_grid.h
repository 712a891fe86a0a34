#pragma once
// A converted grid drawn in a terminal: each cell's CP437 glyph as its Unicode character, its
// colours as SGR sequences, one line per row.

#include <cstdint>
#include <string>
#include <string_view>

#include "quibcore/model/preview_grid.h"

namespace quib {

// How 16-colour grids are coloured: the 16 ANSI colours (the terminal's own palette) or the VGA
// palette as 24-bit colour.
enum class TerminalColors { Ansi16, TrueColor };

// TrueColor when COLORTERM says the terminal takes 24-bit colour ("truecolor" or "24bit").
TerminalColors terminal_colors_from_colorterm(std::string_view colorterm);

// The whole drawing as UTF-8. 256-colour grids use 38;5 and 48;5 whatever `colors` says. Every row
// ends with a reset and a line feed, so a pager or a cut-off line never carries colour further.
std::string terminal_grid_text(const PreviewGrid& grid, std::uint8_t color_mode, TerminalColors colors);

}  // namespace quib
