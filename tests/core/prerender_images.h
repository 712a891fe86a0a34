#pragma once
// Small RGBA test images for the pre-render tests.

#include <cstdint>
#include <vector>

#include "quibcore/color/rgb.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes flat_image(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  Bytes out;
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

// Deterministic pseudo-random bytes (alpha random too, so tests see it survive).
inline Bytes noisy_image(int w, int h, std::uint32_t seed = 12345) {
  Bytes out(static_cast<std::size_t>(w) * h * 4);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

inline PixelBuffer noisy_pixels(int w, int h, std::uint32_t seed = 777) {
  PixelBuffer out(static_cast<std::size_t>(w) * h);
  for (auto& p : out) {
    float* c = &p.r;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1664525u + 1013904223u;
      c[k] = static_cast<float>(seed >> 8) / 16777216.0f;
    }
  }
  return out;
}

inline Rgbf pixel_at(const Bytes& rgba, std::size_t i) {
  return {rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f};
}

}  // namespace quib::test
