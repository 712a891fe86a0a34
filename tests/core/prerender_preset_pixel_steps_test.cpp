// Per-pixel steps of the effects (toon, shadow and highlight recovery) at every vector width against
// their plain definitions, on runs that end inside a vector and on values that take the
// pixel-by-pixel path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "prerender_images.h"
#include "quibcore/color/color_space.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/effect_filters.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/toon_pixels.h"

namespace quib {
namespace {

enum class Lanes { Sixteen, Eight, Four };

class PixelStepsAtEachWidth : public ::testing::TestWithParam<Lanes> {
 protected:
  void SetUp() override {
    set_wide_vectors_allowed(GetParam() != Lanes::Four);
    set_widest_vectors_allowed(GetParam() == Lanes::Sixteen);
  }
  void TearDown() override {
    set_wide_vectors_allowed(true);
    set_widest_vectors_allowed(true);
  }
};

bool same_bits(const Rgbf& a, const Rgbf& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Pixels that exercise every branch of the colour conversions: greys (saturation 0), each channel
// the largest, hues just below a whole turn, exact halves of the value steps, and values the
// vector forms leave to the scalar ones (negative, negative zero, above 1, huge, infinite, NaN).
PixelBuffer toon_inputs(std::size_t n) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Rgbf specials[] = {{0.5f, 0.5f, 0.5f},      {0.0f, 0.0f, 0.0f},      {1.0f, 1.0f, 1.0f},
                           {1.0f, 0.0f, 0.0f},      {0.2f, 0.9f, 0.1f},      {0.3f, 0.1f, 0.8f},
                           {1.0f, 0.0f, 1e-6f},     {0.9f, 0.1f, 0.100001f}, {0.625f, 0.3f, 0.2f},
                           {0.375f, 0.375f, 0.37f}, {0.5f, 0.499995f, 0.5f}, {-0.25f, 0.5f, 0.75f},
                           {-0.0f, 0.25f, 0.5f},    {1.5f, 0.25f, 0.5f},     {3e30f, 1.0f, 0.0f},
                           {inf, 0.2f, 0.1f},       {0.4f, nan, 0.1f},       {70000.0f, 2.0f, 1.0f}};
  PixelBuffer px = test::noisy_pixels(static_cast<int>(n), 1, static_cast<std::uint32_t>(n) * 31u);
  for (std::size_t i = 0; i < n; i += 3) px[i] = specials[(i / 3) % std::size(specials)];
  return px;
}

TEST_P(PixelStepsAtEachWidth, ToonPosterizeMatchesPlainDefinition) {
  for (const std::size_t n : {1u, 7u, 16u, 31u, 64u, 103u}) {
    for (const int levels : {2, 5, 16, 255}) {
      const float k = static_cast<float>(levels - 1);
      PixelBuffer px = toon_inputs(n);
      const PixelBuffer before = px;
      toon_posterize(px.data(), n, k);
      for (std::size_t i = 0; i < n; ++i) {
        const Hsv hsv = rgb_to_hsv(before[i]);
        const Rgbf want =
            hsv_to_rgb(hsv.h, clamp01(hsv.s * 1.1f + 0.03f), clamp01(std::round(hsv.v * k) / k));
        ASSERT_TRUE(same_bits(px[i], want))
            << n << " pixels, levels " << levels << ", at " << i << ": (" << before[i].r << ", "
            << before[i].g << ", " << before[i].b << ")";
      }
    }
  }
}

TEST_P(PixelStepsAtEachWidth, ToonInkMatchesPlainDefinition) {
  for (const std::size_t n : {1u, 9u, 16u, 33u, 80u}) {
    const PixelBuffer before = toon_inputs(n);
    // Edge values across the threshold, at its ends and outside 0..1.
    const float edge_values[] = {0.0f, 0.1f, 0.24f, 0.2400001f, 0.5f, 0.99f, 1.0f, 1.7f, -0.3f};
    std::vector<float> edges(n);
    for (std::size_t i = 0; i < n; ++i) edges[i] = edge_values[(i * 7) % std::size(edge_values)];
    for (const float t : {0.82f, 1.0f}) {
      PixelBuffer px = before;
      std::vector<float> scratch = edges;
      toon_ink(px.data(), scratch.data(), n, t);
      for (std::size_t i = 0; i < n; ++i) {
        const float q = std::pow(clamp01((clamp01(edges[i]) - 0.24f) / 0.76f), 0.72f);
        const Rgbf want = blend_rgb(before[i], Rgbf{0.0f, 0.0f, 0.0f}, q * t);
        ASSERT_TRUE(same_bits(px[i], want)) << n << " pixels, t " << t << ", at " << i;
      }
    }
  }
}

TEST_P(PixelStepsAtEachWidth, RecoveryMatchesPlainDefinition) {
  // Lengths beyond one block of powers, and the two halves alone and together.
  for (const std::size_t n : {1u, 15u, 48u, 300u}) {
    const PixelBuffer before = toon_inputs(n);
    for (const auto& [s, hl] : {std::pair{0.08f, 0.1f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, 0.7f}}) {
      PixelBuffer px = before;
      apply_recovery(px, s, hl);
      for (std::size_t i = 0; i < n; ++i) {
        const float l = pixel_luma(before[i]);
        Rgbf want = before[i];
        if (s > 0.0f) {
          const float lift = std::pow(1.0f - l, 1.35f) * s * 0.55f;
          want = {clamp01(want.r + lift), clamp01(want.g + lift), clamp01(want.b + lift)};
        }
        if (hl > 0.0f) {
          const float cut = std::pow(l, 1.45f) * hl * 0.45f;
          want = {clamp01(want.r - cut), clamp01(want.g - cut), clamp01(want.b - cut)};
        }
        ASSERT_TRUE(same_bits(px[i], want)) << n << " pixels, s " << s << " hl " << hl << ", at " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, PixelStepsAtEachWidth,
                         ::testing::Values(Lanes::Sixteen, Lanes::Eight, Lanes::Four));

}  // namespace
}  // namespace quib
