/*
 * Applies the toon effect's two per-pixel steps, HSV posterizing and darkening by edge ink, to
 * runs of float pixels. Each step first runs the widest vector kernel the CPU offers from pixel 0.
 * The four-lane kernel then continues from where that one stopped, and a scalar loop finishes the
 * tail. The vector kernels follow the scalar formula lane by lane.
 */
#include "quibcore/prerender/toon_pixels.h"

#include <algorithm>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/pixel_buffer.h"
#include "quibcore/prerender/pixel_lanes.h"

// The vector helpers are inlined into the functions compiled for their width (see pixel_lanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quib {
namespace {

using lanes::Vec16;
using lanes::Vec4;
using lanes::Vec8;
using lanes::Width;

// Scalar form of the posterize step. With k = 4, a value of 0.6 becomes round(2.4) / 4 = 0.5, and
// saturation 0.5 becomes 0.58.
Rgbf toon_pixel(Rgbf c, float k) {
  const Hsv hsv = rgb_to_hsv(c);
  return hsv_to_rgb(hsv.h, clamp01(hsv.s * 1.1f + 0.03f), clamp01(round_half_away(hsv.v * k) / k));
}

// toon_posterize over whole vectors from `start`; groups with unusual values go pixel by pixel.
// Returns where it stopped.
template <class V>
[[gnu::always_inline]] inline std::size_t posterize_groups(Rgbf* p, std::size_t start, std::size_t n,
                                                           float k) {
  return lanes::update_pixel_groups<V>(
      p, start, n, [p, k](lanes::Planes<V>& c, std::size_t i) __attribute__((always_inline)) {
        // A group with any value failing moderate_non_negative is written straight into p through
        // the scalar form, and the lambda returns false instead of filling the planes.
        if (!lanes::moderate_non_negative(c)) {
          for (std::size_t j = i; j < i + lanes::lane_count<V>; ++j) p[j] = toon_pixel(p[j], k);
          return false;
        }
        const lanes::HsvPlanes<V> hsv = lanes::rgb_to_hsv_of(c);
        const V s = lanes::clamp01_of(hsv.s * 1.1f + 0.03f);
        // The check above keeps v·k non-negative, which is what the non-negative rounding expects.
        const V v = lanes::clamp01_of(lanes::round_non_negative_of(hsv.v * k) / k);
        c = lanes::hsv_to_rgb_of(hsv.h, s, v);
        return true;
      });
}

// blend_rgb(pixel, black, q[i]·t) over whole vectors from `start`.
template <class V>
[[gnu::always_inline]] inline std::size_t ink_groups(Rgbf* p, const float* q, std::size_t start, std::size_t n,
                                                     float t) {
  return lanes::update_pixel_groups<V>(
      p, start, n, [q, t](lanes::Planes<V>& c, std::size_t i) __attribute__((always_inline)) {
        V e;
        std::memcpy(&e, q + i, sizeof e);
        // With q = 0.5 and t = 0.8, each channel keeps 1 − 0.4 = 0.6 of its value.
        const V k = lanes::clamp01_of(e * t);
        const V keep = 1.0f - k;
        const V black = 0.0f * k;
        c.r = c.r * keep + black;
        c.g = c.g * keep + black;
        c.b = c.b * keep + black;
        return true;
      });
}

#if QUIB_HAVE_AVX2_PATHS
// These copies are compiled for AVX2 and AVX-512 so the generic kernel inlines at those widths.
// Each starts at pixel 0 and returns the first pixel it did not reach.
QUIB_TARGET_AVX2 std::size_t posterize_wide(Rgbf* p, std::size_t n, float k) {
  return posterize_groups<Vec8>(p, 0, n, k);
}
__attribute__((target("avx512f"))) std::size_t posterize_widest(Rgbf* p, std::size_t n, float k) {
  return posterize_groups<Vec16>(p, 0, n, k);
}
QUIB_TARGET_AVX2 std::size_t ink_wide(Rgbf* p, const float* q, std::size_t n, float t) {
  return ink_groups<Vec8>(p, q, 0, n, t);
}
__attribute__((target("avx512f"))) std::size_t ink_widest(Rgbf* p, const float* q, std::size_t n, float t) {
  return ink_groups<Vec16>(p, q, 0, n, t);
}
#endif

}  // namespace

void toon_posterize(Rgbf* pixels, std::size_t n, float k) {
  std::size_t i = 0;
#if QUIB_HAVE_AVX2_PATHS
  const Width width = lanes::usable_width();
  // At most one wide kernel runs. The pixels it leaves go to the four-lane kernel and then to the
  // scalar loop.
  if (width == Width::Sixteen) i = posterize_widest(pixels, n, k);
  if (width == Width::Eight) i = posterize_wide(pixels, n, k);
#endif
  i = posterize_groups<Vec4>(pixels, i, n, k);
  for (; i < n; ++i) pixels[i] = toon_pixel(pixels[i], k);
}

void toon_ink(Rgbf* pixels, float* edges, std::size_t n, float t) {
  // Most pixels lie below the ink threshold, and pow(0, 0.72) is 0, so only the others pay for the
  // power.
  for (std::size_t i = 0; i < n; ++i) edges[i] = clamp01((clamp01(edges[i]) - 0.24f) / 0.76f);
  // After this pass, edges holds q. For example, e = 0.62 gives (0.62 − 0.24) / 0.76 = 0.5 before
  // the power.
  pow_where_positive(edges, n, 0.72f);
  std::size_t i = 0;
#if QUIB_HAVE_AVX2_PATHS
  const Width width = lanes::usable_width();
  if (width == Width::Sixteen) i = ink_widest(pixels, edges, n, t);
  if (width == Width::Eight) i = ink_wide(pixels, edges, n, t);
#endif
  // Continues from where a wide kernel stopped, or from 0 when none ran.
  i = ink_groups<Vec4>(pixels, edges, i, n, t);
  // The pixels left after the last whole vector use the scalar blend with the same weight q·t.
  for (; i < n; ++i) pixels[i] = blend_rgb(pixels[i], Rgbf{0.0f, 0.0f, 0.0f}, edges[i] * t);
}

}  // namespace quib
