#pragma once
// A decoded image: 8-bit RGBA, row-major, four bytes per pixel, no row padding, not premultiplied.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quib {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  std::size_t byte_count() const { return std::size_t{width} * height * 4; }
};

}  // namespace quib
