#pragma once
// The pass over the inflated rows of an 8-bit PNG: unfilter and expand to RGBA, on two threads for
// large images.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quibapp/image/png_row_expander.h"

namespace quib {

struct PngRows {
  const std::uint8_t* filtered = nullptr;  // the first row's filter byte; rows follow at `stride`
  std::size_t row_bytes = 0;               // samples of one row, without the filter byte
  int pixel_bytes = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::size_t stride() const { return row_bytes + 1; }
};

// The first filter type other than 0 to 4, if any row has one.
std::optional<std::uint8_t> unknown_png_filter(const PngRows& rows);

// Unfilters every row (all filter types known) and writes it as RGBA at `rgba` (width x 4 bytes a
// row). `rgba` may share the rows' buffer when every pixel x of every row y is written at or
// before the sample bytes of pixel x in row y - 1 (and row 0 before its own samples): rows and
// pieces of rows are done front to back, each only once the row above has been read that far.
// `threads` is 1 or 2: with 2, even and odd rows go to two threads, each a piece of a row behind
// the row above it. Returns false when it could not run (out of memory).
bool unfilter_and_expand_png_rows(const PngRows& rows, const RowExpander& expander, std::uint8_t* rgba,
                                  int threads);

}  // namespace quib
