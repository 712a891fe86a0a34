/*
 * Draws a preview grid as an RGBA picture. Each cell becomes a CELL_PIXEL_WIDTH x
 * CELL_PIXEL_HEIGHT block whose pixels take the cell's foreground or background colour, chosen by
 * the bits of its glyph in the grid's font, one byte per pixel row. The picture starts opaque
 * black, and empty cells keep that.
 */
#include "quibgui/app/export/preview_raster.h"

#include <algorithm>
#include <cassert>

#include "quibgui/app/export/grid_font.h"

namespace quib {
namespace {

constexpr std::uint64_t MAX_RASTER_CELLS = 1u << 16;

void put_pixel(RgbaImage& image, std::uint64_t x, std::uint64_t y, const CellRgba& color) {
  // Pixels outside the image are dropped rather than written.
  if (x >= image.width || y >= image.height) return;
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  std::copy(color.begin(), color.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

RgbaImage preview_to_color_image(const PreviewGrid& grid) {
  // Converted grids are at most 500 cells a side, far inside the image's 32-bit sizes.
  assert(grid.width <= MAX_RASTER_CELLS && grid.height <= MAX_RASTER_CELLS && "grid too large to draw");
  RgbaImage image;
  // An empty grid still yields a one-cell black image, because encode_png refuses a zero
  // dimension.
  image.width = static_cast<std::uint32_t>(std::max<std::uint64_t>(grid.width, 1) * CELL_PIXEL_WIDTH);
  image.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(grid.height, 1) * CELL_PIXEL_HEIGHT);
  image.rgba.resize(image.byte_count());
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 0;
    image.rgba[i + 3] = 255;
  }

  const FontBank& font = grid_font(grid);
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const auto cell = grid.cell(x, y);
      if (!cell) continue;
      // Glyphs are stored back to back, FONT_GLYPH_HEIGHT bytes each, so cell code 65 starts at
      // byte 65 * FONT_GLYPH_HEIGHT.
      const std::size_t glyph = static_cast<std::size_t>(cell->code) * FONT_GLYPH_HEIGHT;
      for (std::uint64_t gy = 0; gy < CELL_PIXEL_HEIGHT; ++gy) {
        const std::uint8_t row = font[glyph + gy];
        for (std::uint64_t gx = 0; gx < CELL_PIXEL_WIDTH; ++gx) {
          // Bit 7 is the leftmost pixel: for the row byte 0b10000001, gx 0 and gx 7 are lit.
          const bool lit = (row >> (7 - gx)) & 1;
          put_pixel(image, x * CELL_PIXEL_WIDTH + gx, y * CELL_PIXEL_HEIGHT + gy, lit ? cell->fg : cell->bg);
        }
      }
    }
  }
  return image;
}

}  // namespace quib
