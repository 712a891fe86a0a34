// Filters that apply their per-pixel step as a blur delivers its rows (sharpen, unsharp mask,
// bloom, watercolor) against the plain form: blur the whole image, clamped pass by pass, then the
// step on every pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "prerender_images.h"
#include "prerender_size_cases.h"
#include "quibcore/color/color_space.h"
#include "quibcore/prerender/box_blur_plain.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/effect_filters.h"
#include "quibcore/prerender/window_filters.h"

namespace quib {
namespace {

// Box passes of the given radii over every channel, each pass clamped, as the filters define them.
PixelBuffer reference_blur(const PixelBuffer& px, int w, int h, std::initializer_list<int> radii) {
  return plain::blur_pixels(px, w, h, radii);
}

// The sharpening step of a pixel v whose blurred form is b.
Rgbf with_detail(Rgbf v, Rgbf b, float s, float gain) {
  return {clamp01(v.r + (v.r - b.r) * s * gain), clamp01(v.g + (v.g - b.g) * s * gain),
          clamp01(v.b + (v.b - b.b) * s * gain)};
}

using FusedFilters = test::SizeCaseTest;

TEST_P(FusedFilters, MatchBlurThenPerPixelStep) {
  const auto [w, h, workers, wide] = GetParam();
  PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 19 + h * 5));
  // Bright pixels, so bloom has something to spread.
  for (std::size_t i = 0; i < px.size(); i += 3) px[i] = {0.95f, 0.9f, std::min(px[i].b + 0.5f, 1.0f)};
  for (const float strength : {0.3f, 1.0f}) {
    {
      PixelBuffer got = px;
      apply_sharpen(got, w, h, strength);
      const PixelBuffer blurred = reference_blur(px, w, h, {1});
      for (std::size_t i = 0; i < px.size(); ++i) {
        ASSERT_EQ(got[i], with_detail(px[i], blurred[i], strength, 1.2f)) << "sharpen " << w << "x" << h << " at " << i;
      }
    }
    {
      PixelBuffer got = px;
      apply_unsharp(got, w, h, strength);
      const PixelBuffer blurred = reference_blur(px, w, h, {2, 2, 2});
      for (std::size_t i = 0; i < px.size(); ++i) {
        ASSERT_EQ(got[i], with_detail(px[i], blurred[i], strength, 1.6f)) << "unsharp " << w << "x" << h << " at " << i;
      }
    }
    {
      PixelBuffer got = px;
      apply_bloom(got, w, h, strength);
      PixelBuffer bright(px.size());
      for (std::size_t i = 0; i < px.size(); ++i) {
        const float f = clamp01((pixel_luma(px[i]) - 0.62f) / 0.38f);
        bright[i] = {px[i].r * f, px[i].g * f, px[i].b * f};
      }
      const PixelBuffer blurred = reference_blur(bright, w, h, {3, 2, 3});
      for (std::size_t i = 0; i < px.size(); ++i) {
        const Rgbf c = px[i], b = blurred[i];
        const Rgbf want{clamp01(c.r + b.r * strength * 0.55f), clamp01(c.g + b.g * strength * 0.55f),
                        clamp01(c.b + b.b * strength * 0.55f)};
        ASSERT_EQ(got[i], want) << "bloom " << w << "x" << h << " at " << i;
      }
    }
    {
      PixelBuffer got = px;
      apply_watercolor(got, w, h, strength);
      const PixelBuffer blurred =
          reference_blur(test::reference_bilateral(px, w, h, 2, strength), w, h, {2, 2, 2});
      const float k = std::max(std::round((1.0f - strength) * 8.0f + 8.0f) - 1.0f, 1.0f);
      auto step = [k](float v) { return clamp01(std::round(v * k) / k); };
      for (std::size_t i = 0; i < px.size(); ++i) {
        const Rgbf painted{step(blurred[i].r), step(blurred[i].g), step(blurred[i].b)};
        ASSERT_EQ(got[i], blend_rgb(px[i], painted, strength * 0.85f)) << "watercolor " << w << "x" << h << " at " << i;
      }
    }
    {
      // A scratch buffer left over from other work, of this size or another, changes nothing.
      PixelBuffer plain = px;
      apply_watercolor(plain, w, h, strength);
      for (const std::size_t stale : {px.size(), px.size() + 5, std::size_t{1}}) {
        PixelBuffer scratch(stale, Rgbf{0.5f, -1.0f, 2.0f});
        PixelBuffer got = px;
        apply_watercolor(got, w, h, strength, scratch);
        ASSERT_EQ(got, plain) << "watercolor with a stale scratch of " << stale << ", " << w << "x" << h;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FusedFilters,
                         ::testing::Values(test::SizeCase{1, 1, 1}, test::SizeCase{1, 7, 2}, test::SizeCase{9, 1, 2},
                                           test::SizeCase{4, 3, 2}, test::SizeCase{23, 17, 1},
                                           test::SizeCase{23, 17, 2}, test::SizeCase{130, 33, 2},
                                           test::SizeCase{257, 3, 2}, test::SizeCase{67, 41, 2, false}));

}  // namespace
}  // namespace quib
