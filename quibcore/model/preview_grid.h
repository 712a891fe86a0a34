#pragma once
// The converted picture: a row-major rectangle of CP437 cells with palette indices and the colours of
// those indices. Copying a grid copies the cells and shares the custom font bank.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/output_profile.h"

namespace quib {

using CellRgba = std::array<std::uint8_t, 4>;  // R, G, B, A

struct PreviewCell {
  CellRgba fg{0, 0, 0, 255};
  CellRgba bg{0, 0, 0, 255};
  std::uint8_t code = 0;
  std::uint8_t fg_index = 0;
  std::uint8_t bg_index = 0;

  friend bool operator==(const PreviewCell&, const PreviewCell&) = default;
};

struct PreviewGrid {
  std::vector<PreviewCell> cells;  // cell (x, y) at y * width + x
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  SharedFontBank custom_font;  // the bank a Mode 4 grid was matched against; null otherwise
  bool mode4 = false;

  // The cell at (x, y), or nothing outside the grid or past the stored cells.
  std::optional<PreviewCell> cell(std::uint64_t x, std::uint64_t y) const;
};

// Like PreviewGrid::cell, for neighbourhood scans that step to negative coordinates.
std::optional<PreviewCell> grid_cell(const PreviewGrid& grid, std::int64_t x, std::int64_t y);

// Restores fg/bg to the palette colours of fg_index/bg_index; an index outside the palette leaves
// that colour as it is.
void sync_preview_cell_colors(PreviewCell& cell, std::span<const PaletteEntry> palette);

inline constexpr std::uint64_t MOCK_PREVIEW_WIDTH = 40;
inline constexpr std::uint64_t MOCK_PREVIEW_HEIGHT = 16;

// The placeholder shown before any image is converted (and when the input is unusable).
PreviewGrid mock_preview(const OutputProfile& profile);

}  // namespace quib
