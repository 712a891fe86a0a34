#pragma once
// The float working image of the pre-render stages and the helpers every filter shares.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/color/rgb.h"
#include "quibcore/util/image_memory.h"

namespace quib {

// Row-major RGB triples, nominally in 0..1; alpha lives only in the byte image. Image-sized
// buffers come from the image memory store.
using PixelBuffer = std::vector<Rgbf, ImageAllocator<Rgbf>>;
// Row-major single-channel map (luma, edge strength).
using FloatMap = std::vector<float>;

// Clamp that sends NaN to the lower bound, so a bad value can never reach an integer conversion.
inline float clampf(float v, float lo, float hi) {
  return v > lo ? (v < hi ? v : hi) : lo;
}
inline float clamp01(float v) {
  return clampf(v, 0.0f, 1.0f);
}

// std::round (half away from zero) without the library call, which the compiler cannot inline for
// the baseline instruction set. Exact: below 2^23 the fraction |v| − trunc(|v|) is representable.
inline float round_half_away(float v) {
  const float a = std::fabs(v);
  if (!(a < 8388608.0f)) {
    return v;  // already whole, infinite or NaN
  }
  float t = static_cast<float>(static_cast<int>(a));
  if (a - t >= 0.5f) {
    t += 1.0f;
  }
  return std::copysign(t, v);
}

// quantize_channel: round(clamp(v) · 255) as a byte, NaN as 0.
inline std::uint8_t channel_byte(float v) {
  return static_cast<std::uint8_t>(round_half_away(clamp01(v) * 255.0f));
}

inline int clamp_coord(int v, int size) {
  return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

// Index of (x, y) with the coordinates clamped into the image (replicated edges).
inline std::size_t pixel_index(int w, int h, int x, int y) {
  return static_cast<std::size_t>(clamp_coord(y, h)) * static_cast<std::size_t>(w) +
         static_cast<std::size_t>(clamp_coord(x, w));
}

inline float sample_map(const FloatMap& map, int w, int h, int x, int y) {
  return map[pixel_index(w, h, x, y)];
}

// byte / 255 for the three colour bytes of every pixel.
PixelBuffer pixels_from_rgba(std::span<const std::uint8_t> rgba, int w, int h);

// Writes the three colour bytes of every pixel as round(clamp(v) * 255); the fourth byte is kept.
void write_pixels_to_rgba(std::span<std::uint8_t> rgba, const PixelBuffer& pixels);

// The same float for a byte as byte / 255.0f, from a table.
float unit_from_byte(std::uint8_t byte);

}  // namespace quib
