/*
 * Checks the pre-render effects stage and the filters it uses. Most checks run the stage on byte
 * images through effected() and compare with the filters called one by one, with plain loop
 * definitions, or with bytes worked out by hand. Settings that set a value without making a filter
 * active must leave the stage disabled and the image unchanged. Oversized radii must give the same
 * bytes as their capped values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "prerender_images.h"
#include "quibcore/color/color_space.h"
#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/effect_filters.h"
#include "quibcore/prerender/effects_stage.h"
#include "quibcore/prerender/noise.h"
#include "quibcore/prerender/window_filters.h"

namespace quib {
namespace {

using test::Bytes;

// Runs apply_effects_stage on in through test::applied. Every stage-level check below goes through
// this helper.
Bytes effected(const Bytes& in, int w, int h, const PreRenderEffectsSettings& s) {
  return test::applied(&apply_effects_stage, in, w, h, s);
}

// Row-major lookup at index y·w + x with no bounds check, so callers clamp coordinates first.
const Rgbf& at(const PixelBuffer& p, int w, int x, int y) {
  return p[static_cast<std::size_t>(y) * w + x];
}

// Each case changes the defaults without activating a filter. The stage must then report itself
// off and return the bytes untouched.
TEST(PreRenderEffects, GateStaysClosedWithoutAnActiveFilter) {
  const Bytes image = test::noisy_image(9, 6);
  struct Case {
    const char* what;
    void (*edit)(PreRenderEffectsSettings&);
  };
  // Settings that stay inert: an opening of radius 0, edge strength with no edge mode, one toon
  // level, a motion angle alone, and a pixelate size of 1.
  const Case cases[] = {
      {"defaults", [](PreRenderEffectsSettings&) {}},
      {"opening with radius 0",
       [](PreRenderEffectsSettings& s) {
         s.morphology = MorphologyMode::Opening;
         s.morphology_radius = 0;
       }},
      {"edge strength without a mode", [](PreRenderEffectsSettings& s) { s.edge_detect_strength = 1.0f; }},
      {"one toon level, motion angle only",
       [](PreRenderEffectsSettings& s) {
         s.toon_levels = 1;
         s.motion_blur_angle_deg = 45.0f;
         s.pixelate_size = 1;
       }},
  };
  for (const Case& c : cases) {
    PreRenderEffectsSettings s;
    c.edit(s);
    EXPECT_FALSE(effects_stage_enabled(s)) << c.what;
    EXPECT_EQ(effected(image, 9, 6, s), image) << c.what;
  }
}

// The smoothing filters reuse a buffer from run to run: runs on other images and sizes in between
// must not show through. Each run is checked against the filters called one by one.
TEST(PreRenderEffects, SmoothingRunsDoNotDependOnEarlierRuns) {
  // Smaller sizes come between the 13×9 runs, and the first image appears again at the end, so any
  // buffer left over from a different size or image would change a result.
  struct Image {
    int w, h;
    std::uint32_t seed;
  };
  const Image images[] = {{13, 9, 1}, {13, 9, 2}, {7, 5, 3}, {1, 4, 4}, {13, 9, 1}};
  for (const float bilateral : {0.0f, 0.55f}) {
    PreRenderEffectsSettings s;
    s.bilateral_strength = bilateral;
    s.watercolor = 0.78f;
    for (const Image& image : images) {
      const Bytes in = test::noisy_image(image.w, image.h, image.seed);
      PixelBuffer px = pixels_from_rgba(in, image.w, image.h);
      // Expected result: the bilateral filter runs only when its strength is positive, with radius
      // strength_to_radius(3, strength), then watercolor, written back over a copy of the input.
      if (bilateral > 0.0f) px = blur_pixels_bilateral(px, image.w, image.h, strength_to_radius(3, bilateral), bilateral);
      apply_watercolor(px, image.w, image.h, s.watercolor);
      Bytes want = in;
      write_pixels_to_rgba(want, px);
      ASSERT_EQ(effected(in, image.w, image.h, s), want)
          << image.w << "x" << image.h << " seed " << image.seed << " bilateral " << bilateral;
    }
  }
}

TEST(PreRenderEffects, StrengthToRadius) {
  struct Case {
    int max;
    float s;
    int want;
  };
  // Every case lands between 1 and max. Strength 0 and NaN give 1, strength 2 gives max, and 0.5
  // gives 4 of 8 and 2 of 3.
  const Case cases[] = {{6, 0.01f, 1},  {6, 1.0f, 6}, {8, 0.5f, 4}, {3, 0.0f, 1},
                        {10, 2.0f, 10}, {3, 0.5f, 2}, {6, NAN, 1}};
  for (const Case& c : cases) EXPECT_EQ(strength_to_radius(c.max, c.s), c.want) << c.max << " " << c.s;
}

// Sums of eighths are exact in float, so the running sum must match a plain window sum.
TEST(PreRenderEffects, BoxBlurMatchesWindowSums) {
  const int w = 11, h = 7;
  FloatMap map(static_cast<std::size_t>(w) * h);
  // Values (i·37 mod 17)/8 are multiples of 1/8 in [0, 2].
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<float>((i * 37) % 17) / 8.0f;
  // At r = 7 the window of 15 is wider than both the 11-pixel width and the 7-pixel height, so
  // clamped border samples fill much of it.
  for (int r : {1, 2, 7}) {
    const FloatMap got = box_blur(map, w, h, r);
    const float n = static_cast<float>(2 * r + 1);
    FloatMap horizontal(map.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k) sum += sample_map(map, w, h, x + k, y);
        horizontal[static_cast<std::size_t>(y) * w + x] = sum / n;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k) sum += sample_map(horizontal, w, h, x, y + k);
        EXPECT_NEAR(got[static_cast<std::size_t>(y) * w + x], sum / n, 1e-6f) << r << " " << x << "," << y;
      }
  }
  // A 0×0 map with an empty vector gives an empty result.
  EXPECT_TRUE(box_blur(FloatMap{}, 0, 0, 2).empty());
}

// The optimised window filters against the plain definitions.
TEST(PreRenderEffects, WindowFiltersMatchPlainDefinitions) {
  const int w = 13, h = 9;
  // Spread-out values, and values with many ties (several per histogram bin of the median).
  PixelBuffer ties = test::noisy_pixels(w, h, 4242);
  // Red snaps to quarters, green to eighths scaled by 1/9, and blue is squeezed into [0.5, 0.501],
  // so many window values share a median bin or are equal.
  for (Rgbf& p : ties)
    p = {std::round(p.r * 4.0f) / 4.0f, std::round(p.g * 8.0f) / 9.0f, p.b * 0.001f + 0.5f};
  for (const PixelBuffer& px : {test::noisy_pixels(w, h), ties}) {
    for (int r = 1; r <= 4; ++r) {
      const PixelBuffer median = median_filter(px, w, h, r);
      const PixelBuffer dilated = morphology_pass(px, w, h, r, true);
      const PixelBuffer eroded = morphology_pass(px, w, h, r, false);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            std::vector<float> window;
            // Dilation and erosion use the diamond |dx| + |dy| ≤ r, while the median uses the full
            // (2r+1)² square. The square has an odd count, so window[size/2] is the true middle.
            float hi = 0.0f, lo = 1.0f;
            for (int dy = -r; dy <= r; ++dy)
              for (int dx = -r; dx <= r; ++dx) {
                // Coordinates are clamped to the image, so border windows repeat edge pixels, as
                // the filters are expected to.
                const float v = (&at(px, w, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)).r)[c];
                window.push_back(v);
                if (std::abs(dx) + std::abs(dy) <= r) {
                  hi = std::max(hi, v);
                  lo = std::min(lo, v);
                }
              }
            std::sort(window.begin(), window.end());
            ASSERT_EQ((&at(median, w, x, y).r)[c], window[window.size() / 2]) << r << " " << x << "," << y;
            ASSERT_EQ((&at(dilated, w, x, y).r)[c], hi) << r << " " << x << "," << y;
            ASSERT_EQ((&at(eroded, w, x, y).r)[c], lo) << r << " " << x << "," << y;
          }
    }
  }
  // The bilateral filter at radii 1 to 3, with strength 0.3 per radius step, must equal the test
  // reference exactly.
  const PixelBuffer px = test::noisy_pixels(w, h);
  for (int r = 1; r <= 3; ++r) {
    const float strength = 0.3f * static_cast<float>(r);
    ASSERT_EQ(blur_pixels_bilateral(px, w, h, r, strength), test::reference_bilateral(px, w, h, r, strength))
        << "r " << r;
  }
}

// Each oversized setting must give the same bytes as its capped value on a 70×66 image. The
// settings are: median radius 9 against 4, pixelate 200 against 64, and dilation radius 200
// against 4.
TEST(PreRenderEffects, OversizedRadiiAreCapped) {
  const Bytes image = test::noisy_image(70, 66);
  PreRenderEffectsSettings big, capped;
  big.median_blur_radius = 9;
  capped.median_blur_radius = 4;
  EXPECT_EQ(effected(image, 70, 66, big), effected(image, 70, 66, capped));
  // Resets both settings to defaults, so only the next pair of fields differs.
  big = capped = {};
  big.pixelate_size = 200;
  capped.pixelate_size = 64;
  EXPECT_EQ(effected(image, 70, 66, big), effected(image, 70, 66, capped));
  big = capped = {};
  big.morphology = capped.morphology = MorphologyMode::Dilation;
  big.morphology_radius = 200;
  capped.morphology_radius = 4;
  EXPECT_EQ(effected(image, 70, 66, big), effected(image, 70, 66, capped));
}

// Rows alternate 0 and 1 from row to row, and columns from column to column. A blur at 0° runs
// along rows and one at 90° along columns, so each pattern survives only the blur along its
// constant direction.
TEST(PreRenderEffects, MotionBlurFollowsTheAngle) {
  const int w = 8, h = 8;
  PixelBuffer rows(64), columns(64);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float r = static_cast<float>(y % 2), c = static_cast<float>(x % 2);
      rows[static_cast<std::size_t>(y) * w + x] = {r, r, r};
      columns[static_cast<std::size_t>(y) * w + x] = {c, c, c};
    }
  EXPECT_EQ(motion_blur(rows, w, h, 3, 0.0f), rows);  // each row is constant
  EXPECT_NE(motion_blur(rows, w, h, 3, 90.0f), rows);
  EXPECT_EQ(motion_blur(columns, w, h, 3, 90.0f), columns);
  EXPECT_NE(motion_blur(columns, w, h, 3, 0.0f), columns);
}

// A single white pixel on black and a single black pixel on white, both at the centre (4, 4).
TEST(PreRenderEffects, MorphologyOpeningAndClosing) {
  const int w = 9, h = 9;
  Bytes speck = test::flat_image(w, h, 0, 0, 0);
  Bytes hole = test::flat_image(w, h, 255, 255, 255);
  for (int c = 0; c < 3; ++c) {
    speck[(4 * w + 4) * 4 + c] = 255;
    hole[(4 * w + 4) * 4 + c] = 0;
  }
  PreRenderEffectsSettings s;
  s.morphology_radius = 1;
  s.morphology = MorphologyMode::Opening;
  EXPECT_EQ(effected(speck, w, h, s), test::flat_image(w, h, 0, 0, 0));
  s.morphology = MorphologyMode::Closing;
  EXPECT_EQ(effected(hole, w, h, s), test::flat_image(w, h, 255, 255, 255));
  s.morphology = MorphologyMode::Dilation;
  const Bytes grown = effected(speck, w, h, s);
  // At radius 1, dilation adds only the four edge neighbours, the diamond of the window check.
  EXPECT_EQ(grown[(4 * w + 5) * 4], 255);  // edge neighbour joins the diamond
  EXPECT_EQ(grown[(5 * w + 5) * 4], 0);    // diagonal does not at radius 1
}

TEST(PreRenderEffects, PseudoNoiseIsTheStatedHash) {
  // Values from an independent evaluation of the hash in arbitrary-precision integers.
  struct Case {
    std::uint32_t x, y, seed, numerator;
  };
  // Expected values are numerator/65535. The last case uses an x above 2^31.
  const Case cases[] = {{0, 0, 0, 0},      {1, 0, 0, 29142},   {0, 1, 0, 42021},
                        {5, 7, 11, 34340}, {12, 3, 71, 37994}, {4000000000u, 2, 17, 56460}};
  for (const Case& c : cases) {
    EXPECT_EQ(pseudo_noise_2d(c.x, c.y, c.seed), static_cast<float>(c.numerator) / 65535.0f) << c.x;
  }
}

TEST(PreRenderEffects, GrainIsMonochromeAndNoiseIsNot) {
  const Bytes grey = test::flat_image(16, 16, 128, 128, 128);
  PreRenderEffectsSettings grain;
  grain.film_grain = 1.0f;
  const Bytes grained = effected(grey, 16, 16, grain);
  PreRenderEffectsSettings noise;
  noise.noise = 1.0f;
  const Bytes noisy = effected(grey, 16, 16, noise);
  bool grain_changed = false, noise_coloured = false;
  for (std::size_t i = 0; i < grey.size(); i += 4) {
    // Grain must keep the three channels equal, so it is monochrome. Noise needs to differ between
    // channels in at least one pixel.
    EXPECT_TRUE(grained[i] == grained[i + 1] && grained[i] == grained[i + 2]) << i;
    grain_changed |= grained[i] != 128;
    noise_coloured |= noisy[i] != noisy[i + 1] || noisy[i] != noisy[i + 2];
  }
  EXPECT_TRUE(grain_changed);
  EXPECT_TRUE(noise_coloured);
}

TEST(PreRenderEffects, GlitchDarkensOddRows) {
  const int w = 6, h = 6;
  PreRenderEffectsSettings s;
  s.glitch = 1.0f;  // odd rows × 0.88
  const Bytes out = effected(test::flat_image(w, h, 200, 100, 50), w, h, s);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = &out[static_cast<std::size_t>(y) * w * 4];
    if (y % 2 == 0) {
      EXPECT_EQ(std::vector<std::uint8_t>(p, p + 3), (std::vector<std::uint8_t>{200, 100, 50})) << y;
    } else {
      // Odd rows are scaled by 0.88: 200, 100 and 50 give 176, 88 and 44. Even rows are unchanged.
      EXPECT_EQ(std::vector<std::uint8_t>(p, p + 3), (std::vector<std::uint8_t>{176, 88, 44})) << y;
    }
  }
}

TEST(PreRenderEffects, HalftoneDotsAndStipplePattern) {
  PreRenderEffectsSettings s;
  // Strength 0.375: one 7 x 7 cell. White has dot radius 0, which still covers the exact centre:
  // 1 − 0.31875 + 0.15 · 0.31875 = 0.729 → 186.
  s.halftone = 0.375f;
  Bytes want = test::flat_image(7, 7, 255, 255, 255);
  for (int c = 0; c < 3; ++c) want[(3 * 7 + 3) * 4 + c] = 186;
  EXPECT_EQ(effected(test::flat_image(7, 7, 255, 255, 255), 7, 7, s), want);
  // Strength 1 on black: 12 x 12 cell, disc of radius 6 in ink 0 on a ground of 0.85 white (217).
  s.halftone = 1.0f;
  // Pixel centres at (x + 0.5, y + 0.5) within 6 of the cell centre (6, 6) are ink 0; the rest are
  // the 217 ground.
  const Bytes dots = effected(test::flat_image(12, 12, 0, 0, 0), 12, 12, s);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const float dx = x + 0.5f - 6.0f, dy = y + 0.5f - 6.0f;
      EXPECT_EQ(dots[static_cast<std::size_t>(y * 12 + x) * 4],
                std::sqrt(dx * dx + dy * dy) <= 6.0f ? 0 : 217)
          << x << "," << y;
    }
  // Stipple 1 on 50 % grey: Bayer entries below 8 go 80 % to white (230), the rest to black (26).
  s = {};
  s.stipple = 1.0f;
  const Bytes stippled = effected(test::flat_image(4, 4, 128, 128, 128), 4, 4, s);
  // A 4×4 Bayer order laid out row-major, so index i is both the pixel index and its threshold
  // entry.
  const int bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(stippled[static_cast<std::size_t>(i) * 4], bayer[i] < 8 ? 230 : 26) << i;
}

}  // namespace
}  // namespace quib
