#include "quibapp/export/preview_raster.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "quibapp/export/grid_font.h"

namespace quib {
namespace {

// Read only by the assertion below, which release builds drop.
[[maybe_unused]] constexpr std::uint64_t MAX_RASTER_CELLS = 1u << 16;

}  // namespace

RgbaImage preview_to_color_image(const PreviewGrid& grid) {
  // Converted grids are at most 500 cells a side, far inside the image's 32-bit sizes.
  assert(grid.width <= MAX_RASTER_CELLS && grid.height <= MAX_RASTER_CELLS && "grid too large to draw");
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(std::max<std::uint64_t>(grid.width, 1) * CELL_PIXEL_WIDTH);
  image.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(grid.height, 1) * CELL_PIXEL_HEIGHT);
  image.rgba.resize(image.byte_count());
  constexpr CellRgba opaque_black{0, 0, 0, 255};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::memcpy(&image.rgba[i], opaque_black.data(), 4);

  // The image always holds every cell of the grid, so no pixel of a cell falls outside it.
  const FontBank& font = grid_font(grid);
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const auto cell = grid.cell(x, y);
      if (!cell) continue;
      const std::uint8_t* glyph = &font[std::size_t{cell->code} * FONT_GLYPH_HEIGHT];
      std::uint8_t* cell_origin =
          image.rgba.data() + y * CELL_PIXEL_HEIGHT * row_bytes + x * CELL_PIXEL_WIDTH * 4;
      for (std::uint64_t gy = 0; gy < CELL_PIXEL_HEIGHT; ++gy) {
        std::uint8_t* pixel = cell_origin + gy * row_bytes;
        for (std::uint64_t gx = 0; gx < CELL_PIXEL_WIDTH; ++gx, pixel += 4) {
          const bool lit = (glyph[gy] >> (7 - gx)) & 1;
          std::memcpy(pixel, lit ? cell->fg.data() : cell->bg.data(), 4);
        }
      }
    }
  }
  return image;
}

}  // namespace quib
