#include "quibcore/prerender/pixel_buffer.h"

#include <array>
#include <cassert>

#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

namespace quib {
namespace {

const std::array<float, 256>& byte_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      t[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
    }
    return t;
  }();
  return table;
}

}  // namespace

float unit_from_byte(std::uint8_t byte) {
  return byte_table()[byte];
}

PixelBuffer pixels_from_rgba(std::span<const std::uint8_t> rgba, int w, int h) {
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  assert(rgba.size() >= count * 4 && "the byte image holds every pixel");
  PixelBuffer pixels(count);
  const auto& table = byte_table();
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint8_t* p = &rgba[i * 4];
      pixels[i] = Rgbf{table[p[0]], table[p[1]], table[p[2]]};
    }
  });
  return pixels;
}

void write_pixels_to_rgba(std::span<std::uint8_t> rgba, const PixelBuffer& pixels) {
  assert(rgba.size() >= pixels.size() * 4 && "the byte image holds every pixel");
  const std::size_t count = pixels.size();
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    // Four pixels are twelve floats, three vectors; the rounding has no branch to mispredict.
    const simd::Vec4 scale = {255.0f, 255.0f, 255.0f, 255.0f};
    for (; i + 4 <= end; i += 4) {
      const float* f = &pixels[i].r;
      int bytes[12];
      for (int k = 0; k < 3; ++k) {
        const simd::Int4 b = simd::round_non_negative4(simd::clamp01_4(simd::load4(f + 4 * k)) * scale);
        for (int l = 0; l < 4; ++l) bytes[4 * k + l] = b[l];
      }
      std::uint8_t* p = &rgba[i * 4];
      for (int k = 0; k < 4; ++k) {
        p[4 * k] = static_cast<std::uint8_t>(bytes[3 * k]);
        p[4 * k + 1] = static_cast<std::uint8_t>(bytes[3 * k + 1]);
        p[4 * k + 2] = static_cast<std::uint8_t>(bytes[3 * k + 2]);
      }
    }
    for (; i < end; ++i) {
      std::uint8_t* p = &rgba[i * 4];
      p[0] = channel_byte(pixels[i].r);
      p[1] = channel_byte(pixels[i].g);
      p[2] = channel_byte(pixels[i].b);
    }
  });
}

}  // namespace quib
