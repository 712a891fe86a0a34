#pragma once
// Undoing the PNG row filters (None, Sub, Up, Average, Paeth) of whole-byte pixels.

#include <cstddef>
#include <cstdint>

namespace quib {

// Undoes the filter `filter` of the row `in`, writing the samples to `out` (which may be `in`).
// `prior` is the row above, already unfiltered (all zeros for the first row); `pixel_bytes` is 1
// to 8. False for a filter type other than 0 to 4.
bool unfilter_png_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                      std::size_t row_bytes, int pixel_bytes);

// The same for the bytes [begin, end) of the row only (whole pixels), so that a row can be done
// piece by piece: the pixel left of `begin` is taken from `out` and `prior`, already unfiltered.
// Reads `prior` below `end` only and writes `out` in [begin, end) only.
bool unfilter_png_span(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                       std::size_t begin, std::size_t end, int pixel_bytes);

}  // namespace quib
