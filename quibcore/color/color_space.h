#pragma once
// Colour conversions and the small colour functions shared by the converter, the pre-render
// stages and the post-render stage. Pure, single precision, allocation-free.

#include <cstdint>

#include "quibcore/color/rgb.h"

namespace quib {

struct Xyz {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// CIE 1976 L*a*b*, D65.
struct Lab {
  float l = 0.0f;
  float a = 0.0f;
  float b = 0.0f;
};

struct Oklab {
  float l = 0.0f;
  float a = 0.0f;
  float b = 0.0f;
};

struct YCbCr {
  float y = 0.0f;
  float cb = 0.0f;
  float cr = 0.0f;
};

// Hue as a fraction of a turn in [0, 1), saturation and value in [0, 1].
struct Hsv {
  float h = 0.0f;
  float s = 0.0f;
  float v = 0.0f;
};

float srgb_u8_to_linear(std::uint8_t channel);
Xyz rgb_to_xyz(std::uint32_t packed);
float lab_f(float t);
Lab rgb_to_lab(std::uint32_t packed);
Oklab rgb_to_oklab(std::uint32_t packed);
YCbCr rgb_to_ycbcr(std::uint32_t packed);

// 0.299 R + 0.587 G + 0.114 B on the 8-bit values, in [0, 255].
inline float luma(std::uint32_t packed) {
  const Rgb8 c = unpack_rgb(packed);
  return 0.299f * static_cast<float>(c.r) + 0.587f * static_cast<float>(c.g) + 0.114f * static_cast<float>(c.b);
}
// The same weights on float RGB, clamped to [0, 1].
float pixel_luma(Rgbf c);

// 0.3 dR^2 + 0.59 dG^2 + 0.11 dB^2 on 8-bit differences, not rooted. Inline: palette searches
// call it once per entry.
inline float weighted_rgb_sq(std::uint32_t a, std::uint32_t b) {
  const Rgb8 x = unpack_rgb(a);
  const Rgb8 y = unpack_rgb(b);
  const float dr = static_cast<float>(static_cast<int>(x.r) - static_cast<int>(y.r));
  const float dg = static_cast<float>(static_cast<int>(x.g) - static_cast<int>(y.g));
  const float db = static_cast<float>(static_cast<int>(x.b) - static_cast<int>(y.b));
  return 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
}
// sqrt(0.3 dR^2 + 0.59 dG^2 + 0.11 dB^2) in the units of the inputs.
float rgb_distance(Rgbf a, Rgbf b);

Hsv rgb_to_hsv(float r, float g, float b);
inline Hsv rgb_to_hsv(Rgbf c) { return rgb_to_hsv(c.r, c.g, c.b); }

}  // namespace quib
