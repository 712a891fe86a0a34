#pragma once
// Averages of pixel rectangles, several at a time in one pass over their rows. Each rectangle keeps
// its own running sums of R / 255, G / 255 and B / 255 in its own row-major order, so every mean is
// exactly the one a rectangle-by-rectangle walk gives; the pass only converts each pixel once and
// lets the independent sums proceed side by side.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/color/rgb.h"
#include "quibcore/convert/cell_bounds.h"

namespace quib {

// Which pixels of a rectangle an average takes: all of them, or the interlaced checker of Mode 3
// (pixels whose x + y is even; the plain average when the rectangle holds none).
enum class SampleAveraging : std::uint8_t { Plain, Interlaced };

// A half-open pixel range [start, end) of one axis.
struct AxisSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// True when the view holds width * height pixels.
bool image_holds_pixels(const RgbaView& image);

// The averages of the rectangles xs[i] x ys[j], written row-major (j outer) to `grid`, and, when
// `extra` is given, of that rectangle too, into `extra_mean`. Every span must lie inside the image
// and be non-empty; `grid` holds xs.size() * ys.size() values.
void average_rectangles(const RgbaView& image, std::span<const AxisSpan> xs, std::span<const AxisSpan> ys,
                        const PixelBounds* extra, SampleAveraging averaging, std::span<Rgbf> grid,
                        Rgbf* extra_mean);

// A cell splits into at most this many sub-block columns.
inline constexpr std::size_t CELL_ROW_SPLIT_MAX = 4;

// The cells of one grid row in one pass: cell c covers cell_xs[c] x cell_ys and splits into the
// sub-blocks sub_xs[c * sw + i] x sub_ys[j] (sw = sub_xs.size() / cell_xs.size(), at most four).
// Writes each cell's mean to cell_means[c] and its sub-block means row-major to
// sub_means[(c * sh + j) * sw + i]. Every span must lie inside the image and be non-empty.
void average_cell_row(const RgbaView& image, std::span<const AxisSpan> cell_xs, AxisSpan cell_ys,
                      std::span<const AxisSpan> sub_xs, std::span<const AxisSpan> sub_ys, SampleAveraging averaging,
                      std::span<Rgbf> cell_means, std::span<Rgbf> sub_means);

}  // namespace quib
