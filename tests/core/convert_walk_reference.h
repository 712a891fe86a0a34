#pragma once
// Test images and the plain pixel walk the converter's averages are checked against: sum
// c / 255.0f per pixel in row-major order and divide by the count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "quibcore/color/rgb.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/region_sums_plain.h"

namespace quib {

struct TestImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> bytes;

  RgbaView view() const { return {bytes, width, height}; }
};

inline TestImage random_image(std::size_t width, std::size_t height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  TestImage image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  for (std::uint8_t& b : image.bytes) {
    b = static_cast<std::uint8_t>(byte(rng));
  }
  return image;
}

// The crop of `image` at (x0, y0), as the render job hands a selection to the converter.
inline TestImage crop(const TestImage& image, std::size_t x0, std::size_t y0, std::size_t width, std::size_t height) {
  TestImage out{width, height, {}};
  for (std::size_t y = 0; y < height; ++y) {
    const auto* row = image.bytes.data() + ((y0 + y) * image.width + x0) * 4;
    out.bytes.insert(out.bytes.end(), row, row + width * 4);
  }
  return out;
}

// The walk written out: clip, visit the rectangle row by row, sum, divide. Interlaced visits the
// pixels with (x + y) even in the coordinates of `origin`-shifted pixels and falls back to the
// plain mean when there is none.
inline Rgbf reference_average(const TestImage& image, PixelBounds b, bool interlaced, std::size_t ox = 0,
                       std::size_t oy = 0) {
  return plain::average_walk(image.view(), b, interlaced, ox, oy);
}

}  // namespace quib
