/*
 * Converts packed 8-bit RGB into linear light, XYZ, CIE L*a*b*, Oklab, YCbCr and HSV, and computes
 * luma and a weighted RGB distance. The sRGB decoding curve is evaluated once per channel value
 * into a static table, which rgb_to_xyz and rgb_to_oklab read for each channel. rgb_to_lab builds
 * on rgb_to_xyz and lab_f.
 */
#include "quibcore/color/color_space.h"

#include <array>
#include <cmath>

namespace quib {
namespace {

// The sRGB transfer curve: a straight segment up to 0.04045, then a 2.4 power; 255 gives 1.0 and
// 1.055/1.055 raised to 2.4, so exactly 1.
float decode_srgb(std::uint8_t channel) {
  const float x = static_cast<float>(channel) / 255.0f;
  if (x <= 0.04045f) {
    return x / 12.92f;
  }
  return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// There are only 256 inputs; the table holds exactly the values the curve gives.
const std::array<float, 256>& linear_table() {
  // A function-local static is initialised once, on the first call (thread-safe since C++11), so
  // every later call only indexes the table.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int c = 0; c < 256; ++c) {
      t[c] = decode_srgb(static_cast<std::uint8_t>(c));
    }
    return t;
  }();
  return table;
}

}  // namespace

float srgb_u8_to_linear(std::uint8_t channel) { return linear_table()[channel]; }

Xyz rgb_to_xyz(std::uint32_t packed) {
  const Rgb8 c = unpack_rgb(packed);
  const float r = srgb_u8_to_linear(c.r);
  const float g = srgb_u8_to_linear(c.g);
  const float b = srgb_u8_to_linear(c.b);
  return Xyz{0.4124564f * r + 0.3575761f * g + 0.1804375f * b,
             0.2126729f * r + 0.7151522f * g + 0.0721750f * b,
             0.0193339f * r + 0.1191920f * g + 0.9503041f * b};
}

// Above the knee the cube root; below it the CIE straight line, which meets the cube root at the
// knee.
float lab_f(float t) {
  if (t > 0.008856452f) {
    return std::cbrt(t);
  }
  return t / 0.12841856f + 0.13793103f;
}

Lab rgb_to_lab(std::uint32_t packed) {
  const Xyz xyz = rgb_to_xyz(packed);
  // lab_box_of_cube repeats these white-point divisors and this curve, and its boxes hold only
  // while the two agree.
  const float fx = lab_f(xyz.x / 0.95047f);
  const float fy = lab_f(xyz.y / 1.0f);
  const float fz = lab_f(xyz.z / 1.08883f);
  return Lab{116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

Oklab rgb_to_oklab(std::uint32_t packed) {
  const Rgb8 c = unpack_rgb(packed);
  const float r = srgb_u8_to_linear(c.r);
  const float g = srgb_u8_to_linear(c.g);
  const float b = srgb_u8_to_linear(c.b);
  const float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  const float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  const float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  const float l_ = std::cbrt(l);
  const float m_ = std::cbrt(m);
  const float s_ = std::cbrt(s);
  return Oklab{0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
               1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
               0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

YCbCr rgb_to_ycbcr(std::uint32_t packed) {
  const Rgb8 c = unpack_rgb(packed);
  const float r = static_cast<float>(c.r) / 255.0f;
  const float g = static_cast<float>(c.g) / 255.0f;
  const float b = static_cast<float>(c.b) / 255.0f;
  const float y = 0.299f * r + 0.587f * g + 0.114f * b;
  // Cb and Cr are signed scaled differences with no offset, so greys give 0 for both.
  return YCbCr{y, (b - y) * 0.5643f, (r - y) * 0.7132f};
}

float pixel_luma(Rgbf c) {
  const float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  // Written so that a NaN luma fails the first test and comes out 0.
  return l > 0.0f ? (l < 1.0f ? l : 1.0f) : 0.0f;
}

float rgb_distance(Rgbf a, Rgbf b) {
  const float dr = a.r - b.r;
  const float dg = a.g - b.g;
  const float db = a.b - b.b;
  return std::sqrt(0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db));
}

Hsv rgb_to_hsv(float r, float g, float b) {
  const float v = std::fmax(r, std::fmax(g, b));
  const float mn = std::fmin(r, std::fmin(g, b));
  const float d = v - mn;
  const float s = v <= 0.0f ? 0.0f : d / v;
  // Near-grey colours get hue 0, avoiding a division by a near-zero spread.
  if (d <= 0.00001f) {
    return Hsv{0.0f, s, v};
  }
  constexpr float kEpsilon = 1.1920929e-7f;
  float h = 0.0f;
  if (std::fabs(v - r) < kEpsilon) {
    h = (g - b) / d;
  } else if (std::fabs(v - g) < kEpsilon) {
    h = (b - r) / d + 2.0f;
  } else {
    h = (r - g) / d + 4.0f;
  }
  // The largest channel picks the sextant. For (1, 0, 0.5): v = 1, d = 1, h = -0.5, then -0.0833,
  // wrapped to 0.9167.
  h = h / 6.0f;
  if (h < 0.0f) {
    h += 1.0f;
  }
  return Hsv{h, s, v};
}

}  // namespace quib
