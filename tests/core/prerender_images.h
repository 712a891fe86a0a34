/*
 * Builds deterministic test inputs (flat and pseudo-random RGBA bytes, pseudo-random float pixels,
 * and settings with every stage switched on) and plain reference forms of filters that the tests
 * compare faster code against. The bilateral and box references forward to the plain namespace,
 * while the outline references loop one pixel at a time. Both noisy generators advance the same
 * 32-bit linear congruential step, so a given seed always yields the same image.
 */
#pragma once
// Small RGBA test images for the pre-render tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/color/rgb.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/bilateral_filter_plain.h"
#include "quibcore/prerender/box_blur_plain.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib::test {

using Bytes = PixelBytes;

inline Bytes flat_image(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  Bytes out;
  // Appends four bytes per pixel, giving w*h*4 bytes, or an empty buffer when w*h is zero.
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

// Deterministic pseudo-random bytes (alpha random too, so tests see it survive).
inline Bytes noisy_image(int w, int h, std::uint32_t seed = 12345) {
  Bytes out(static_cast<std::size_t>(w) * h * 4);
  for (auto& b : out) {
    // One 32-bit linear congruential step; only the top 8 bits are kept, since the low bits of
    // such a generator repeat quickly.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

inline PixelBuffer noisy_pixels(int w, int h, std::uint32_t seed = 777) {
  PixelBuffer out(static_cast<std::size_t>(w) * h);
  for (auto& p : out) {
    // Treats r, g and b as three consecutive floats, advancing the seed once per channel.
    float* c = &p.r;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits divided by 2^24 give a value in [0, 1); for example, 8388608 becomes 0.5.
      c[k] = static_cast<float>(seed >> 8) / 16777216.0f;
    }
  }
  return out;
}

// Runs one in-place stage on a copy of `in`.
template <class Settings>
Bytes applied(void (*stage)(std::span<std::uint8_t>, int, int, const Settings&), const Bytes& in, int w,
              int h, const Settings& settings) {
  // Works on a copy, so the caller's input stays unchanged for comparison.
  Bytes out = in;
  stage(out, w, h, settings);
  return out;
}

// Every colour step and every filter at full strength (also used by the benchmarks).
inline ConversionSettings everything_at_full_strength() {
  ConversionSettings s;
  auto& c = s.pre_render_colors;
  c.color_space = PreRenderColorSpace::Hsv;
  c.red_gain = 1.2f;
  c.white_balance_temperature = 0.3f;
  c.black_level = 0.05f;
  c.brightness = 0.05f;
  c.contrast = 1.2f;
  c.gamma = 1.3f;
  c.histogram_equalization = true;
  c.clahe_strength = 1.0f;
  c.hue_rotate_deg = 30.0f;
  c.color_mask_enabled = true;
  c.color_mask_width_deg = 90.0f;
  c.color_replace_enabled = true;
  c.invert = true;
  c.sepia = 1.0f;
  c.grayscale_tint_strength = 1.0f;
  c.colorize_strength = 1.0f;
  c.posterize_levels = 16;
  c.solarize_threshold = 1.0f;
  c.quantize_colors = 32;
  c.shadows_amount = c.midtones_amount = c.highlights_amount = 1.0f;
  auto& e = s.pre_render_effects;
  e.box_blur = e.gaussian_blur = e.bilateral_strength = e.motion_blur = 1.0f;
  e.median_blur_radius = 4;
  e.motion_blur_angle_deg = 30.0f;
  e.sharpen = e.unsharp_amount = e.edge_detect_strength = e.emboss = 1.0f;
  e.edge_detect_mode = EdgeMode::Sobel;
  e.toon_levels = 16;
  e.toon_edge_strength = e.watercolor = e.stipple = e.halftone = 1.0f;
  e.pixelate_size = 32;
  e.noise = e.film_grain = e.glitch = e.vignette = e.bloom = e.shadow_recovery = e.highlight_recovery = 1.0f;
  e.morphology = MorphologyMode::Closing;
  e.morphology_radius = 4;
  return s;
}

inline Rgbf pixel_at(const Bytes& rgba, std::size_t i) {
  // Scales the byte channels to 0..1 by dividing by 255 and drops alpha.
  return {rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f};
}

// blur_pixels_bilateral as defined: every window visited pixel by pixel.
inline PixelBuffer reference_bilateral(const PixelBuffer& px, int w, int h, int radius, float strength) {
  return plain::bilateral(px, w, h, radius, strength);
}

// Horizontal running sums, then vertical, exactly as the box filter is defined.
inline FloatMap reference_box(const FloatMap& map, int w, int h, int r) {
  return plain::box_filter(map, w, h, r);
}

// The outline steps as first written: one pixel at a time, scattering the spread with clamped writes.
inline FloatMap reference_drop_isolated(const FloatMap& strong, int w, int h) {
  // Starts at zero, so pixels that are not strong, or are dropped, stay zero.
  FloatMap kept(strong.size(), 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // The negated test also skips NaN.
      if (!(strong[i] > 0.0f)) continue;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx != 0 || dy != 0) && sample_map(strong, w, h, x + dx, y + dy) > 0.0f) ++neighbours;
        }
      }
      // A strong pixel survives only with at least two positive neighbours among its eight, read
      // through sample_map at the edges.
      kept[i] = neighbours >= 2 ? strong[i] : 0.0f;
    }
  }
  return kept;
}

inline FloatMap reference_spread(const FloatMap& kept, int w, int h) {
  // Spread weights: 1 at the centre, 0.74 on the sides and 0.48 on the corners.
  static constexpr float W[3][3] = {{0.48f, 0.74f, 0.48f}, {0.74f, 1.0f, 0.74f}, {0.48f, 0.74f, 0.48f}};
  FloatMap out(kept.size(), 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float k = kept[static_cast<std::size_t>(y) * w + x];
      if (!(k > 0.0f)) continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          float& cell = out[pixel_index(w, h, x + dx, y + dy)];
          // Takes the maximum rather than the sum, so overlaps keep the largest value; two kept
          // 1.0 pixels two apart both give the cell between them 0.74, and it stays 0.74.
          cell = std::max(cell, k * W[dy + 1][dx + 1]);
        }
      }
    }
  }
  return out;
}

}  // namespace quib::test
