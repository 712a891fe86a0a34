#pragma once
// The PNG row filters undone byte by byte, straight from the format's definition: the reader's
// vectorised unfiltering must match this. For tests and the differential fuzz targets.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quib::plain {

// The value filter type `filter` (0 to 4) predicts from the left (a), above (b) and upper-left (c)
// samples; 0 for any other type.
inline int png_predictor(int filter, int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  switch (filter) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    default: return 0;
  }
}

// The samples of the filtered row `in`, given the row above (`prior`, unfiltered, as long as `in`).
inline std::vector<std::uint8_t> unfilter_png_row(int filter, std::span<const std::uint8_t> in,
                                                  std::span<const std::uint8_t> prior, int pixel_bytes) {
  std::vector<std::uint8_t> out(in.size());
  const auto n = static_cast<std::size_t>(pixel_bytes);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const int a = i >= n ? out[i - n] : 0;
    const int b = prior[i];
    const int c = i >= n ? prior[i - n] : 0;
    out[i] = static_cast<std::uint8_t>(in[i] + png_predictor(filter, a, b, c));
  }
  return out;
}

}  // namespace quib::plain
