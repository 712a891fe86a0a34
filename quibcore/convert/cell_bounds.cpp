/*
 * Maps cells of a cols x rows grid, and sub-blocks of a cell, to half-open pixel rectangles of an
 * image. Each axis is handled on its own: axis_bounds scales cell-unit edges to pixels,
 * to_coordinate clamps them, and normalize_bounds puts the start inside the image and makes the
 * span non-empty. CellLayout runs subregion_bounds once per cell column and row for splits of 1,
 * 2, 4 and 8 and keeps the spans in per-axis tables. Its lookups fall back to subregion_bounds for
 * other splits or out-of-range arguments, so both paths give the same rectangles.
 */
#include "quibcore/convert/cell_bounds.h"

#include <algorithm>
#include <cmath>

namespace quib {
namespace {

// A float pixel coordinate as an integer no larger than `limit`; NaN and negatives give 0. The
// coordinates are in [0, limit] by construction; the clamp keeps the cast defined for any input.
std::size_t to_coordinate(float value, std::size_t limit) {
  // NaN fails every comparison, so this one test sends NaN, zero and negatives to 0.
  if (!(value > 0.0f)) {
    return 0;
  }
  if (value >= static_cast<float>(limit)) {
    return limit;
  }
  return std::min(static_cast<std::size_t>(value), limit);
}

// Needs size > 0, which normalize_bounds checks, since size - 1 would wrap. Example: size 10,
// start 5, end 5 gives end 6; start 12, end 14 gives start 9, end 10.
void normalize_axis(std::size_t& start, std::size_t& end, std::size_t size) {
  start = std::min(start, size - 1);
  if (!(start < std::min(size, end))) {
    end = start + 1;
  }
  end = std::min(end, size);
}

// Edges of the span [from, to) of a grid axis of `count` cells over `size` pixels, both in cell
// units: floor(from / count * size) and ceil(to / count * size).
void axis_bounds(float from, float to, std::size_t count, std::size_t size, std::size_t& start,
                 std::size_t& end) {
  const float n = static_cast<float>(count);
  const float s = static_cast<float>(size);
  // Flooring the start and ceiling the end shares edge pixels: with 3 cells over 10 pixels, cell 1
  // spans 3.33 to 6.67, giving [3, 7), while cell 0 gives [0, 4).
  start = to_coordinate(std::floor(from / n * s), size);
  end = to_coordinate(std::ceil(to / n * s), size);
}

}  // namespace

PixelBounds normalize_bounds(PixelBounds bounds, std::size_t width, std::size_t height) {
  if (width == 0 || height == 0) {
    return {};
  }
  normalize_axis(bounds.x0, bounds.x1, width);
  normalize_axis(bounds.y0, bounds.y1, height);
  return bounds;
}

PixelBounds region_bounds(CellPosition cell, std::size_t width, std::size_t height) {
  PixelBounds b;
  const auto x = static_cast<float>(cell.x);
  const auto y = static_cast<float>(cell.y);
  axis_bounds(x, x + 1.0f, cell.cols, width, b.x0, b.x1);
  axis_bounds(y, y + 1.0f, cell.rows, height, b.y0, b.y1);
  return normalize_bounds(b, width, height);
}

PixelBounds subregion_bounds(CellPosition cell, std::size_t i, std::size_t j, std::size_t sw, std::size_t sh,
                             std::size_t width, std::size_t height) {
  PixelBounds b;
  const auto fsw = static_cast<float>(sw);
  const auto fsh = static_cast<float>(sh);
  const auto x = static_cast<float>(cell.x);
  const auto y = static_cast<float>(cell.y);
  // Sub-block i of a split into sw sits at x + i/sw in cell units. Example: x 1, sw 2, i 1 gives
  // [1.5, 2).
  axis_bounds(static_cast<float>(i) / fsw + x, static_cast<float>(i + 1) / fsw + x, cell.cols, width, b.x0, b.x1);
  axis_bounds(static_cast<float>(j) / fsh + y, static_cast<float>(j + 1) / fsh + y, cell.rows, height, b.y0, b.y1);
  return normalize_bounds(b, width, height);
}

CellLayout::CellLayout(std::size_t cols, std::size_t rows, std::size_t width, std::size_t height)
    : cols_(cols), rows_(rows), width_(width), height_(height) {
  for (std::size_t n : {1, 2, 4, 8}) {
    const auto slot = static_cast<std::size_t>(split_slot(n));
    x_spans_[slot].reserve(cols * n);
    for (std::size_t x = 0; x < cols; ++x) {
      for (std::size_t i = 0; i < n; ++i) {
        // Row 0 suffices because the x span does not depend on the row. Entries are pushed in
        // order x * n + i, the index subregion reads.
        const PixelBounds b = subregion_bounds({x, 0, cols, rows}, i, 0, n, 1, width, height);
        x_spans_[slot].emplace_back(b.x0, b.x1);
      }
    }
    y_spans_[slot].reserve(rows * n);
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t j = 0; j < n; ++j) {
        const PixelBounds b = subregion_bounds({0, y, cols, rows}, 0, j, 1, n, width, height);
        y_spans_[slot].emplace_back(b.y0, b.y1);
      }
    }
  }
}

PixelBounds CellLayout::subregion(std::size_t x, std::size_t y, std::size_t i, std::size_t j, std::size_t sw,
                                  std::size_t sh) const {
  const int xs = split_slot(sw);
  const int ys = split_slot(sh);
  // Untabulated splits or indices past the tables are computed directly instead of reading beyond
  // the vectors.
  if (xs < 0 || ys < 0 || x >= cols_ || y >= rows_ || i >= sw || j >= sh) {
    return subregion_bounds({x, y, cols_, rows_}, i, j, sw, sh, width_, height_);
  }
  const Span& xspan = x_spans_[static_cast<std::size_t>(xs)][x * sw + i];
  const Span& yspan = y_spans_[static_cast<std::size_t>(ys)][y * sh + j];
  return {xspan.first, yspan.first, xspan.second, yspan.second};
}

std::pair<std::size_t, std::size_t> CellLayout::column_span(std::size_t x, std::size_t i, std::size_t sw) const {
  const int slot = split_slot(sw);
  if (slot < 0 || x >= cols_ || i >= sw) {
    const PixelBounds b = subregion_bounds({x, 0, cols_, rows_}, i, 0, sw, 1, width_, height_);
    return {b.x0, b.x1};
  }
  // The same x * sw + i layout the constructor built.
  return x_spans_[static_cast<std::size_t>(slot)][x * sw + i];
}

std::pair<std::size_t, std::size_t> CellLayout::row_span(std::size_t y, std::size_t j, std::size_t sh) const {
  const int slot = split_slot(sh);
  if (slot < 0 || y >= rows_ || j >= sh) {
    const PixelBounds b = subregion_bounds({0, y, cols_, rows_}, 0, j, 1, sh, width_, height_);
    return {b.y0, b.y1};
  }
  return y_spans_[static_cast<std::size_t>(slot)][y * sh + j];
}

}  // namespace quib
