#pragma once
// The pixels under a cell and under a sub-block of a cell. Rectangles are half-open and never
// empty; neighbouring cells may share a pixel column or row when the division is not exact.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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

class CellLayout;

// A cell of a cols x rows grid, with the conversion's precomputed rectangles when there are any.
struct CellPosition {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t cols = 1;
  std::size_t rows = 1;
  const CellLayout* layout = nullptr;
};

// Clamps the start into the image and makes the rectangle at least one pixel wide and high.
PixelBounds normalize_bounds(PixelBounds bounds, std::size_t width, std::size_t height);

// The pixels of a whole cell.
PixelBounds region_bounds(CellPosition cell, std::size_t width, std::size_t height);

// The pixels of sub-block (i, j) of a cell split into sw x sh sub-blocks.
PixelBounds subregion_bounds(CellPosition cell, std::size_t i, std::size_t j, std::size_t sw, std::size_t sh,
                             std::size_t width, std::size_t height);

// The cell and sub-block rectangles of one grid over one image, worked out once per conversion.
// Both rectangles are separable (a column span times a row span), so one table per axis and
// sub-block count answers every lookup with the same rectangles as the functions above.
class CellLayout {
 public:
  CellLayout(std::size_t cols, std::size_t rows, std::size_t width, std::size_t height);

  PixelBounds cell(std::size_t x, std::size_t y) const { return subregion(x, y, 0, 0, 1, 1); }
  PixelBounds subregion(std::size_t x, std::size_t y, std::size_t i, std::size_t j, std::size_t sw,
                        std::size_t sh) const;

  // The column span of sub-block column i of cell column x split sw ways, and the row span of
  // sub-block row j of cell row y split sh ways: the two halves of subregion().
  std::pair<std::size_t, std::size_t> column_span(std::size_t x, std::size_t i, std::size_t sw) const;
  std::pair<std::size_t, std::size_t> row_span(std::size_t y, std::size_t j, std::size_t sh) const;

  std::size_t cols() const { return cols_; }
  std::size_t rows() const { return rows_; }

 private:
  using Span = std::pair<std::size_t, std::size_t>;
  // Spans of splits into 1, 2, 4 and 8 sub-blocks per cell, the ones the samplers use.
  static constexpr std::size_t TABULATED_SPLITS = 4;
  static int split_slot(std::size_t n) { return n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : n == 8 ? 3 : -1; }

  std::size_t cols_;
  std::size_t rows_;
  std::size_t width_;
  std::size_t height_;
  std::vector<Span> x_spans_[TABULATED_SPLITS];
  std::vector<Span> y_spans_[TABULATED_SPLITS];
};

}  // namespace quib
