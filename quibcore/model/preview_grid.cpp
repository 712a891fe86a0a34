/*
 * Looks up cells of a row-major grid, checking both the declared size and the number of stored
 * cells. It also refreshes a cell's colours from a palette and builds the placeholder grid.
 * mock_preview fills a character buffer with a repeating diagonal pattern and writes text over
 * three rows. It then turns each character into a cell whose palette indices change in bands 3
 * rows by 5 columns. Its colours come from one of two 8-entry tables, chosen by the profile's
 * colour mode. grid_cell only rejects negative coordinates before handing off to
 * PreviewGrid::cell.
 */
#include "quibcore/model/preview_grid.h"

#include <string_view>

namespace quib {

std::optional<PreviewCell> PreviewGrid::cell(std::uint64_t x, std::uint64_t y) const {
  if (x >= width || y >= height) {
    return std::nullopt;
  }
  // A hand-built grid may hold fewer cells than its size claims. Compare by rows so that
  // y * width + x is only formed once it is known to be inside the vector.
  const std::uint64_t full_rows = cells.size() / width;  // width > x >= 0
  if (y > full_rows || (y == full_rows && x >= cells.size() % width)) {
    return std::nullopt;
  }
  // The row check above guarantees this index is below cells.size().
  return cells[y * width + x];
}

std::optional<PreviewCell> grid_cell(const PreviewGrid& grid, std::int64_t x, std::int64_t y) {
  // Rejecting negatives first means the casts below never produce wrapped huge values.
  if (x < 0 || y < 0) {
    return std::nullopt;
  }
  return grid.cell(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
}

namespace {

CellRgba entry_color(const PaletteEntry& entry) {
  // Alpha comes from the top byte of rgba, while red, green and blue come from their own fields.
  return {entry.r, entry.g, entry.b, static_cast<std::uint8_t>(entry.rgba >> 24)};
}

}  // namespace

void sync_preview_cell_colors(PreviewCell& cell, std::span<const PaletteEntry> palette) {
  // Each index is checked on its own, so a palette shorter than 16 can update one colour and keep
  // the other.
  if (cell.fg_index < palette.size()) {
    cell.fg = entry_color(palette[cell.fg_index]);
  }
  if (cell.bg_index < palette.size()) {
    cell.bg = entry_color(palette[cell.bg_index]);
  }
}

namespace {

constexpr std::array<CellRgba, 8> MOCK_COLORS_16{{
    {0, 0, 0, 255},
    {0, 0, 170, 255},
    {0, 170, 0, 255},
    {0, 170, 170, 255},
    {170, 0, 0, 255},
    {170, 0, 170, 255},
    {170, 85, 0, 255},
    {170, 170, 170, 255},
}};

constexpr std::array<CellRgba, 8> MOCK_COLORS_256{{
    {22, 28, 46, 255},
    {31, 111, 255, 255},
    {50, 215, 75, 255},
    {255, 176, 32, 255},
    {255, 94, 91, 255},
    {255, 77, 190, 255},
    {0, 217, 255, 255},
    {255, 255, 255, 255},
}};

constexpr std::string_view MOCK_PATTERN = "#@%*+:. ";

// Writes `text` into row `row` from column `first`, padding with spaces up to column `last`
// inclusive; text longer than the span is cut.
void overlay_text(std::vector<char>& chars, std::uint64_t row, std::uint64_t first, std::uint64_t last,
                  std::string_view text) {
  for (std::uint64_t x = first; x <= last; ++x) {
    const std::uint64_t i = x - first;
    chars[row * MOCK_PREVIEW_WIDTH + x] = i < text.size() ? text[i] : ' ';
  }
}

}  // namespace

PreviewGrid mock_preview(const OutputProfile& profile) {
  // Every colour mode other than COLOR_MODE_ANSI_256 gets the 16-colour table.
  const auto& colors = profile.color_mode == COLOR_MODE_ANSI_256 ? MOCK_COLORS_256 : MOCK_COLORS_16;

  std::vector<char> chars(MOCK_PREVIEW_WIDTH * MOCK_PREVIEW_HEIGHT);
  for (std::uint64_t r = 0; r < MOCK_PREVIEW_HEIGHT; ++r) {
    for (std::uint64_t x = 0; x < MOCK_PREVIEW_WIDTH; ++x) {
      // Each row shifts the 8-character pattern by two. Example: row 0 starts with '#' and row 1
      // starts with '%'.
      chars[r * MOCK_PREVIEW_WIDTH + x] = MOCK_PATTERN[(x + 2 * r) % MOCK_PATTERN.size()];
    }
  }
  // Spans include both ends. Row 2, columns 4 to 19, is 16 columns, so the 12 characters get 4
  // trailing spaces; a label longer than 19 characters is cut at column 25.
  overlay_text(chars, 2, 4, 19, "QUIBSOLVANTA");
  overlay_text(chars, 6, 5, 29, "BBS READY TARGET PREVIEW");
  overlay_text(chars, 10, 7, 25, profile.label);

  PreviewGrid grid;
  grid.width = MOCK_PREVIEW_WIDTH;
  grid.height = MOCK_PREVIEW_HEIGHT;
  grid.cells.reserve(chars.size());
  for (std::uint64_t r = 0; r < MOCK_PREVIEW_HEIGHT; ++r) {
    for (std::uint64_t x = 0; x < MOCK_PREVIEW_WIDTH; ++x) {
      PreviewCell cell;
      cell.code = static_cast<std::uint8_t>(chars[r * MOCK_PREVIEW_WIDTH + x]);
      // The background is always 3 steps past the foreground modulo 8, so the two never match and
      // both stay below 8. Example: r 4 and x 12 give fg 3 and bg 6.
      cell.fg_index = static_cast<std::uint8_t>((r / 3 + x / 5) % 8);
      cell.bg_index = static_cast<std::uint8_t>((r / 3 + 3 + x / 5) % 8);
      cell.fg = colors[cell.fg_index];
      cell.bg = colors[cell.bg_index];
      grid.cells.push_back(cell);
    }
  }
  return grid;
}

}  // namespace quib
