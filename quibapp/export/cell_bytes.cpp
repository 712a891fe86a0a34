/*
 * Builds the 256-entry slot map for DOS attributes, and appends each grid cell as a glyph byte and
 * an attribute byte in row-major order.
 */
#include "quibapp/export/cell_bytes.h"

namespace quib {

PaletteSlotMap dos_slot_map() {
  PaletteSlotMap map{};
  // Index 200 (0xC8) maps to slot 8, and index 15 maps to itself.
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i & 0x0F);
  return map;
}

void append_text_mode_cells(std::vector<std::uint8_t>& out, const PreviewGrid& grid,
                            const PaletteSlotMap& slot_of_index) {
  // Reserves on top of the bytes already in out, so a header written before the cells is kept.
  out.reserve(out.size() + grid.width * grid.height * 2);
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      // Positions past the end of a short cell list are written as blank cells.
      const PreviewCell cell = cell_or_blank(grid, x, y);
      out.push_back(glyph_byte(cell));
      out.push_back(slot_attribute(cell, slot_of_index));
    }
  }
}

}  // namespace quib
