#pragma once
// The pixels under a cell and under a sub-block of a cell. Rectangles are half-open and never
// empty; neighbouring cells may share a pixel column or row when the division is not exact.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quib {

// An RGBA image, 4 bytes per pixel, row-major, no padding; alpha is ignored by the converter.
struct RgbaView {
  std::span<const std::uint8_t> pixels;
  std::size_t width = 0;
  std::size_t height = 0;
};

// [x0, x1) x [y0, y1) in image pixels.
struct PixelBounds {
  std::size_t x0 = 0;
  std::size_t y0 = 0;
  std::size_t x1 = 0;
  std::size_t y1 = 0;

  friend bool operator==(const PixelBounds&, const PixelBounds&) = default;
};

// A cell of a cols x rows grid.
struct CellPosition {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t cols = 1;
  std::size_t rows = 1;
};

// Clamps the start into the image and makes the rectangle at least one pixel wide and high.
PixelBounds normalize_bounds(PixelBounds bounds, std::size_t width, std::size_t height);

// The pixels of a whole cell.
PixelBounds region_bounds(CellPosition cell, std::size_t width, std::size_t height);

// The pixels of sub-block (i, j) of a cell split into sw x sh sub-blocks.
PixelBounds subregion_bounds(CellPosition cell, std::size_t i, std::size_t j, std::size_t sw, std::size_t sh,
                             std::size_t width, std::size_t height);

}  // namespace quib
