#pragma once
// A deterministic photo-like RGBA test image: smooth colour gradients and a slow wave, a few
// hard-edged shapes, a striped band and fine per-pixel noise. The same size gives the same bytes
// on every run, so benchmarks and tests can share it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quib::synthetic {

// A small integer hash of the pixel position: the noise needs no random state.
inline std::uint32_t pixel_hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}

// width * height * 4 bytes, alpha 255.
inline std::vector<std::uint8_t> make_photo_like_image(std::size_t width, std::size_t height) {
  std::vector<std::uint8_t> pixels(width * height * 4);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  for (std::size_t y = 0; y < height; ++y) {
    const float fy = static_cast<float>(y) / h;
    for (std::size_t x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x) / w;
      const float wave = 40.0f * std::sin(fx * 7.0f + fy * 3.0f);
      float r = 255.0f * fx + wave;
      float g = 200.0f * fy + 30.0f - wave;
      float b = 255.0f * (1.0f - fx * fy) - 0.5f * wave;
      // A disc and a rectangle with hard edges, a band of stripes near the bottom.
      const float dx = fx - 0.3f;
      const float dy = (fy - 0.45f) * h / w;
      if (dx * dx + dy * dy < 0.02f) {
        r = 230.0f - 60.0f * fy;
        g = 190.0f;
        b = 40.0f;
      } else if (fx > 0.6f && fx < 0.85f && fy > 0.2f && fy < 0.55f) {
        r *= 0.3f;
        g *= 0.35f;
        b = 90.0f + 100.0f * fy;
      } else if (fy > 0.75f && fy < 0.9f && (x / 24) % 2 == 0) {
        r = 20.0f;
        g = 20.0f + 60.0f * fx;
        b = 30.0f;
      }
      const std::uint32_t n = pixel_hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      const float noise = static_cast<float>(n % 33) - 16.0f;
      std::uint8_t* p = pixels.data() + (y * width + x) * 4;
      p[0] = to_byte(r + noise);
      p[1] = to_byte(g + noise * 0.75f);
      p[2] = to_byte(b - noise * 0.5f);
      p[3] = 255;
    }
  }
  return pixels;
}

// The 5120 x 2880 image of the whole-conversion benchmarks, made once.
inline constexpr std::size_t BENCH_IMAGE_WIDTH = 5120;
inline constexpr std::size_t BENCH_IMAGE_HEIGHT = 2880;
inline const std::vector<std::uint8_t>& bench_photo() {
  static const std::vector<std::uint8_t> pixels = make_photo_like_image(BENCH_IMAGE_WIDTH, BENCH_IMAGE_HEIGHT);
  return pixels;
}

}  // namespace quib::synthetic
