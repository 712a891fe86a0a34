#pragma once
// The pixel walk every converter average must equal bit for bit: clip the rectangle, visit it row
// by row, sum c / 255.0f per pixel and divide by the count. For tests and the differential fuzz
// targets.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "quibcore/color/rgb.h"
#include "quibcore/convert/cell_bounds.h"

namespace quib::plain {

// Interlaced visits the pixels with (x + y) even in the coordinates of pixels shifted by (ox, oy)
// and falls back to the plain mean when there is none; no pixel at all gives (0, 0, 0).
inline Rgbf average_walk(const RgbaView& image, PixelBounds b, bool interlaced, std::size_t ox = 0,
                         std::size_t oy = 0) {
  const std::size_t x1 = std::min(b.x1, image.width);
  const std::size_t y1 = std::min(b.y1, image.height);
  float r = 0.0f;
  float g = 0.0f;
  float bl = 0.0f;
  std::size_t n = 0;
  for (std::size_t y = b.y0; y < y1; ++y) {
    for (std::size_t x = b.x0; x < x1; ++x) {
      if (interlaced && (x - ox + y - oy) % 2 != 0) {
        continue;
      }
      const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
      r += static_cast<float>(p[0]) / 255.0f;
      g += static_cast<float>(p[1]) / 255.0f;
      bl += static_cast<float>(p[2]) / 255.0f;
      ++n;
    }
  }
  if (n == 0) {
    return interlaced ? average_walk(image, b, false) : Rgbf{};
  }
  const auto count = static_cast<float>(n);
  return {r / count, g / count, bl / count};
}

}  // namespace quib::plain
