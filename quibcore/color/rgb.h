#pragma once
// The two colour forms of the engine: packed 8-bit RGB (red in bits 0-7, green 8-15, blue 16-23,
// the top byte ignored) and float RGB nominally in [0, 1].

#include <cmath>
#include <cstdint>

namespace quib {

struct Rgbf {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  friend bool operator==(const Rgbf&, const Rgbf&) = default;
};

struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

constexpr std::uint32_t pack_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16);
}
constexpr std::uint32_t pack_rgb(Rgb8 c) { return pack_rgb(c.r, c.g, c.b); }

constexpr Rgb8 unpack_rgb(std::uint32_t packed) {
  return Rgb8{static_cast<std::uint8_t>(packed & 0xFFu), static_cast<std::uint8_t>((packed >> 8) & 0xFFu),
              static_cast<std::uint8_t>((packed >> 16) & 0xFFu)};
}

// round(clamp(c, 0, 1) * 255), half away from zero. A NaN channel counts as 0 so that a bad
// sample can never turn into an out-of-range byte.
// Rounding is done without a library call (the converter quantises every sample): for x in
// [0, 255], x minus its integer part is exact, so comparing it with one half rounds exactly as
// std::round does.
inline std::uint8_t quantize_channel(float c) {
  const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
  const float x = clamped * 255.0f;
  const int whole = static_cast<int>(x);
  return static_cast<std::uint8_t>(whole + (x - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

inline Rgb8 quantize_rgb(Rgbf c) { return Rgb8{quantize_channel(c.r), quantize_channel(c.g), quantize_channel(c.b)}; }

}  // namespace quib
