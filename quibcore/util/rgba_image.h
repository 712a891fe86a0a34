#pragma once
// A decoded image: 8-bit RGBA, row-major, four bytes per pixel, no row padding, not premultiplied.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quibcore/util/image_memory.h"

namespace quib {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelBytes rgba;  // width * height * 4 bytes; the image memory store holds large ones

  std::size_t byte_count() const { return std::size_t{width} * height * 4; }
};

}  // namespace quib
