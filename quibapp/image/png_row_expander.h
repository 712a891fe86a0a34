#pragma once
// Unfiltered 8-bit PNG rows to RGBA.

#include <array>
#include <cstddef>
#include <cstdint>

#include "quibapp/image/png_chunks.h"

namespace quib {

// One unfiltered row of samples to RGBA, as libpng's expansions make it: grey copied to red, green
// and blue; a colour key (at most 8 bits per sample) gives alpha 0 to exactly matching pixels and 255
// to the rest; palette indices past the palette give opaque black unless tRNS says otherwise.
class RowExpander {
 public:
  explicit RowExpander(const PngLayout& layout);

  // Writes width x 4 bytes to `out` from the row's samples.
  void expand(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const;

 private:
  void rgb_keyed(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const;
  void gray_keyed(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const;
  void indexed(const std::uint8_t* in, std::uint8_t* out, std::size_t width) const;

  std::uint8_t color_type_;
  bool has_key_ = false;
  std::array<std::uint8_t, 3> key_{};
  std::array<std::array<std::uint8_t, 4>, 256> palette_{};
};

}  // namespace quib
