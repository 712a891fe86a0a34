#pragma once
// The 16-slot palette an XBIN file carries, and how the grid's palette indices map onto its slots.
// 16-colour grids use the VGA palette as it is; a 256-colour grid is reduced to the 16 colours it
// uses most.

#include <array>
#include <cstddef>
#include <cstdint>

#include "quibcore/model/preview_grid.h"
#include "quibapp/export/cell_bytes.h"

namespace quib {

inline constexpr std::size_t XBIN_PALETTE_SLOTS = 16;

using XbinSlotColor = std::array<std::uint8_t, 3>;

struct XbinPalette {
  std::array<XbinSlotColor, XBIN_PALETTE_SLOTS> slots{};
  PaletteSlotMap slot_of_index{};
};

// The VGA palette; an index keeps its low four bits, as in the DOS attribute.
XbinPalette vga_xbin_palette();

// Reduces a 256-colour grid to 16 slots. Indices are weighed 2 per foreground and 1 per background
// use; the 16 heaviest (ties to the lower index) get slots in that order with the colour the grid
// first showed for them, the rest go to the nearest slot by weighted RGB distance (ties to the lower
// slot). Slots left over when fewer than 16 indices are used keep their VGA colour.
XbinPalette reduce_to_xbin_palette(const PreviewGrid& grid);

}  // namespace quib
