/*
 * Builds the 16-slot XBIN palette together with the map from grid palette index to slot. One path
 * gives the VGA colours with the DOS mapping. The other, for a 256-colour grid, weighs the indices
 * the grid uses, gives the heaviest sixteen their own slots and sends each remaining index to its
 * nearest kept colour.
 */
#include "quibapp/export/xbin_palette.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "quibcore/color/palette.h"

namespace quib {
namespace {

std::array<XbinSlotColor, XBIN_PALETTE_SLOTS> vga_slots() {
  std::array<XbinSlotColor, XBIN_PALETTE_SLOTS> slots{};
  const Palette& vga = vga16_palette();
  for (std::size_t i = 0; i < XBIN_PALETTE_SLOTS; ++i) slots[i] = {vga[i].r, vga[i].g, vga[i].b};
  return slots;
}

// Squared RGB difference weighted 0.30, 0.59 and 0.11 by channel, so a green difference counts
// most; it is only compared, never square-rooted.
float weighted_distance(const XbinSlotColor& a, const XbinSlotColor& b) {
  const float dr = static_cast<float>(a[0]) - static_cast<float>(b[0]);
  const float dg = static_cast<float>(a[1]) - static_cast<float>(b[1]);
  const float db = static_cast<float>(a[2]) - static_cast<float>(b[2]);
  return 0.30f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
}

// weight adds 2 per foreground and 1 per background use; first_color keeps the RGB first seen for
// the index, and its presence is what marks the index as used.
struct IndexUse {
  std::uint64_t weight = 0;
  std::optional<XbinSlotColor> first_color;
};

}  // namespace

XbinPalette vga_xbin_palette() {
  XbinPalette palette;
  palette.slots = vga_slots();
  palette.slot_of_index = dos_slot_map();
  return palette;
}

XbinPalette reduce_to_xbin_palette(const PreviewGrid& grid) {
  std::array<IndexUse, 256> uses{};
  auto note = [&uses](std::uint8_t index, std::uint64_t weight, const CellRgba& color) {
    uses[index].weight += weight;
    if (!uses[index].first_color) uses[index].first_color = XbinSlotColor{color[0], color[1], color[2]};
  };
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      // Missing cells are counted as blank cells, so gaps in a sparse grid still add weight to the
      // blank's indices.
      const PreviewCell cell = cell_or_blank(grid, x, y);
      note(cell.fg_index, 2, cell.fg);
      note(cell.bg_index, 1, cell.bg);
    }
  }

  std::vector<std::uint8_t> used;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    if (uses[i].first_color) used.push_back(static_cast<std::uint8_t>(i));
  }
  // Stable on the ascending index order, so equal weights keep the lower index first.
  std::stable_sort(used.begin(), used.end(),
                   [&uses](std::uint8_t a, std::uint8_t b) { return uses[a].weight > uses[b].weight; });

  XbinPalette palette;
  palette.slots = vga_slots();
  // Example: with 20 used indices the 16 heaviest take slots 0 to 15, and the other 4 are matched
  // below against those 16 colours only.
  const std::size_t kept = std::min(used.size(), XBIN_PALETTE_SLOTS);
  for (std::size_t slot = 0; slot < kept; ++slot) {
    palette.slots[slot] = *uses[used[slot]].first_color;
    palette.slot_of_index[used[slot]] = static_cast<std::uint8_t>(slot);
  }
  for (std::size_t k = kept; k < used.size(); ++k) {
    const XbinSlotColor& color = *uses[used[k]].first_color;
    std::size_t best = 0;
    // The strict comparison keeps the lower slot when two distances are equal.
    float best_distance = weighted_distance(color, palette.slots[0]);
    for (std::size_t slot = 1; slot < XBIN_PALETTE_SLOTS; ++slot) {
      const float d = weighted_distance(color, palette.slots[slot]);
      if (d < best_distance) {
        best_distance = d;
        best = slot;
      }
    }
    palette.slot_of_index[used[k]] = static_cast<std::uint8_t>(best);
  }
  return palette;
}

}  // namespace quib
