#pragma once
// The two bytes every text-mode format derives from a cell: the glyph byte and the attribute byte.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quibcore/model/preview_grid.h"

namespace quib {

// Code 0 is stored as a space: viewers treat a NUL glyph inconsistently.
constexpr std::uint8_t glyph_byte(const PreviewCell& cell) {
  return cell.code == 0 ? 0x20 : cell.code;
}

// Bits 0-2 foreground colour, bit 3 foreground intensity, bits 4-6 background colour, bit 7 blink
// (bright background for iCE viewers). Indices above 15 keep only their low four bits.
constexpr std::uint8_t dos_attr_from_preview_cell(const PreviewCell& cell) {
  return static_cast<std::uint8_t>(((cell.bg_index & 0x0F) << 4) | (cell.fg_index & 0x0F));
}

// Grid palette index (0..255) to the 16-colour slot a text-mode attribute can name.
using PaletteSlotMap = std::array<std::uint8_t, 256>;

// The slot map of the DOS attribute: every index keeps its low four bits.
PaletteSlotMap dos_slot_map();

// Attribute byte of a cell under a slot map: background slot high, foreground slot low.
constexpr std::uint8_t slot_attribute(const PreviewCell& cell, const PaletteSlotMap& slot_of_index) {
  return static_cast<std::uint8_t>(((slot_of_index[cell.bg_index] & 0x0F) << 4) |
                                   (slot_of_index[cell.fg_index] & 0x0F));
}

// The cell at (x, y) for a writer walking the full width x height rectangle. A grid whose cell list
// is shorter than its size has no data past the end; those positions are written as blank cells
// rather than read out of bounds.
inline PreviewCell cell_or_blank(const PreviewGrid& grid, std::uint64_t x, std::uint64_t y) {
  return grid.cell(x, y).value_or(PreviewCell{});
}

// Glyph byte then attribute byte of every cell, row-major (the cell data of BIN and XBIN).
void append_text_mode_cells(std::vector<std::uint8_t>& out, const PreviewGrid& grid,
                            const PaletteSlotMap& slot_of_index);

inline void append_ascii(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace quib
