// The restructured window filters against their plain definitions, on random images of awkward
// sizes, at several thread counts and with and without the wide vector paths (band starts and image
// borders are where the fast paths end).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prerender_images.h"
#include "prerender_size_cases.h"
#include "quibcore/color/color_space.h"
#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/edge_effects.h"
#include "quibcore/prerender/edge_map.h"
#include "quibcore/prerender/effect_filters.h"
#include "quibcore/prerender/noise.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/window_filters.h"

namespace quib {
namespace {

// Reads through pixel_index, so coordinates outside the image follow whatever border rule
// pixel_index applies, as the filters under test do.
const Rgbf& at(const PixelBuffer& px, int w, int h, int x, int y) {
  return px[pixel_index(w, h, x, y)];
}

// Per channel, gathers the (2r+1)^2 window values, sorts them and takes the middle one: r = 1
// gives 9 values and index 4.
PixelBuffer reference_median(const PixelBuffer& px, int w, int h, int r) {
  PixelBuffer out(px.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        std::vector<float> window;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) window.push_back((&at(px, w, h, x + dx, y + dy).r)[c]);
        std::sort(window.begin(), window.end());
        (&out[static_cast<std::size_t>(y) * w + x].r)[c] = window[window.size() / 2];
      }
    }
  }
  return out;
}

using Case = test::SizeCase;
using WindowFiltersOnRandomImages = test::SizeCaseTest;

TEST_P(WindowFiltersOnRandomImages, BilateralMatchesPlainDefinition) {
  // Only the size is used here; the fixture's SetUp has already applied the worker count and
  // vector paths.
  const auto [w, h, workers, wide] = GetParam();
  const PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 31 + h));
  // Flat patches too, where neighbours are exactly equal.
  PixelBuffer patches = px;
  // Red in halves, green fixed at 0.25 and blue 0 or 0.5, so many neighbours are exactly equal.
  for (Rgbf& p : patches) p = {std::round(p.r * 2.0f) / 2.0f, 0.25f, std::round(p.b) * 0.5f};
  for (const PixelBuffer* image : {&px, static_cast<const PixelBuffer*>(&patches)}) {
    for (int r = 1; r <= 3; ++r) {
      for (float strength : {0.05f, 0.55f, 1.0f}) {
        // Whole buffers must match exactly, not just within a tolerance.
        ASSERT_EQ(blur_pixels_bilateral(*image, w, h, r, strength),
                  test::reference_bilateral(*image, w, h, r, strength))
            << w << "x" << h << " r " << r << " strength " << strength;
      }
    }
  }
}

TEST_P(WindowFiltersOnRandomImages, MedianMatchesSortedWindow) {
  const auto [w, h, workers, wide] = GetParam();
  PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 17 + h));
  // Ties, zeros and repeated values next to spread-out ones.
  for (std::size_t i = 0; i < px.size(); i += 3) px[i] = {std::round(px[i].r * 3.0f) / 3.0f, 0.0f, 0.5f};
  for (int r = 1; r <= 4; ++r) {
    ASSERT_EQ(median_filter(px, w, h, r), reference_median(px, w, h, r)) << w << "x" << h << " r " << r;
  }
}

// Byte-quantised images repeat values across whole windows: runs of equal values in the middle bin
// next to distinct values sharing it.
TEST_P(WindowFiltersOnRandomImages, MedianOfRepeatedValuesMatchesSortedWindow) {
  const auto [w, h, workers, wide] = GetParam();
  PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 29 + h));
  for (std::size_t i = 0; i < px.size(); ++i) {
    const bool flat = (i / 7) % 3 == 0;
    // Red takes multiples of 1/255 from 0 to 4/255. Green is 0.5 for 7 of each 21 pixels. Blue
    // sits 0 to 3 millionths above 0.5: distinct values packed close together.
    px[i] = {std::round(px[i].r * 4.0f) / 255.0f, flat ? 0.5f : px[i].g, 0.5f + std::round(px[i].b * 3.0f) * 1.0e-6f};
  }
  for (int r = 2; r <= 4; ++r) {
    ASSERT_EQ(median_filter(px, w, h, r), reference_median(px, w, h, r)) << w << "x" << h << " r " << r;
  }
}

TEST_P(WindowFiltersOnRandomImages, BoxBlurMatchesRunningSums) {
  const auto [w, h, workers, wide] = GetParam();
  const PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 7 + h));
  FloatMap map(px.size()), red(px.size());
  for (std::size_t i = 0; i < px.size(); ++i) {
    // Spans -1 to 2, so the sums must also handle negative values.
    map[i] = px[i].g * 3.0f - 1.0f;  // negative values too
    red[i] = px[i].r;
  }
  // Radii 6 and 7 give windows 13 and 15 wide, wider than the smaller images.
  for (int r : {1, 2, 3, 6, 7}) {
    ASSERT_EQ(box_blur(map, w, h, r), test::reference_box(map, w, h, r)) << w << "x" << h << " r " << r;
    // The three-channel form is the single-channel filter per channel, clamped.
    const PixelBuffer blurred = blur_pixels_box(px, w, h, r);
    const FloatMap want = test::reference_box(red, w, h, r);
    // The red plane of the three-channel blur must equal the clamped single-channel reference.
    for (std::size_t i = 0; i < px.size(); ++i) ASSERT_EQ(blurred[i].r, clamp01(want[i])) << i;
    // The Gaussian chains three clamped box passes per channel, in place.
    PixelBuffer gaussian = px;
    blur_pixels_gaussian_in_place(gaussian, w, h, r);
    FloatMap chain = red;
    // Three passes at r, r/2+1, r: for r = 6 that is 6, 4, 6; for r = 1 it is 1, 1, 1. Each pass
    // is clamped before the next.
    for (int radius : {r, r / 2 + 1, r}) {
      chain = test::reference_box(chain, w, h, radius);
      for (float& v : chain) v = clamp01(v);
    }
    for (std::size_t i = 0; i < px.size(); ++i) ASSERT_EQ(gaussian[i].r, chain[i]) << "gaussian " << i;
  }
}

// Two radii in one sweep share the input rows; each must still give its own box filter.
TEST_P(WindowFiltersOnRandomImages, PairedBoxSweepMatchesEachRadius) {
  const auto [w, h, workers, wide] = GetParam();
  const PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 5 + h * 3));
  FloatMap map(px.size());
  for (std::size_t i = 0; i < px.size(); ++i) map[i] = px[i].b * 2.0f - 0.5f;
  const std::size_t uw = static_cast<std::size_t>(w);
  // Receives, for row y, the values from column x0 on: v[0] for the first radius and v[1] for the
  // second, n of each. It copies them into their planes.
  struct PairSink {
    FloatMap* first;
    FloatMap* second;
    std::size_t w;
    float operator()(int y, std::size_t x0, const float* const* v, std::size_t n) const {
      const std::size_t at = static_cast<std::size_t>(y) * w + x0;
      std::copy(v[0], v[0] + n, first->begin() + static_cast<std::ptrdiff_t>(at));
      std::copy(v[1], v[1] + n, second->begin() + static_cast<std::ptrdiff_t>(at));
      return 0.0f;
    }
  };
  for (const box_stream::Radii<2> radii : {box_stream::Radii<2>{2, 7}, box_stream::Radii<2>{5, 1}}) {
    // Prefilled with -9, so any position the sweep never writes fails the comparison.
    FloatMap first(map.size(), -9.0f), second(map.size(), -9.0f);
    box_stream::box_streamed_multi<2>(box_stream::PlaneSource{map.data(), uw}, PairSink{&first, &second, uw}, w, h,
                                      radii);
    ASSERT_EQ(first, test::reference_box(map, w, h, radii[0])) << w << "x" << h << " r " << radii[0];
    ASSERT_EQ(second, test::reference_box(map, w, h, radii[1])) << w << "x" << h << " r " << radii[1];
  }
}

// The powers of these filters are taken a block at a time; each pixel must still get its own.
TEST_P(WindowFiltersOnRandomImages, RecoveryAndToonInkMatchPerPixelDefinitions) {
  const auto [w, h, workers, wide] = GetParam();
  const PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 3 + h * 11));
  struct Amounts {
    float shadow, highlight;
  };
  // Both halves, shadow only, and highlight only; a zero amount skips its half through the > 0
  // checks.
  for (const Amounts a : {Amounts{0.08f, 0.1f}, Amounts{1.0f, 0.0f}, Amounts{0.0f, 0.7f}}) {
    PixelBuffer got = px;
    apply_recovery(got, a.shadow, a.highlight);
    for (std::size_t i = 0; i < px.size(); ++i) {
      Rgbf c = px[i];
      const float l = pixel_luma(c);
      if (a.shadow > 0.0f) {
        const float lift = std::pow(1.0f - l, 1.35f) * a.shadow * 0.55f;
        c = {clamp01(c.r + lift), clamp01(c.g + lift), clamp01(c.b + lift)};
      }
      if (a.highlight > 0.0f) {
        const float cut = std::pow(l, 1.45f) * a.highlight * 0.45f;
        c = {clamp01(c.r - cut), clamp01(c.g - cut), clamp01(c.b - cut)};
      }
      ASSERT_EQ(got[i], c) << "recovery " << a.shadow << " " << a.highlight << " pixel " << i;
    }
  }
  // Toon ink over the posterised image: the ink weight is the XDoG edge's power 0.72 past 0.24.
  PixelBuffer flat = px;
  // Strength 0 gives the posterised image without ink, which is the base for the expected blend.
  apply_toon(flat, w, h, 5, 0.0f);
  PixelBuffer inked = px;
  apply_toon(inked, w, h, 5, 0.82f);
  // Alpha stays 0; the XDoG edges are taken from the posterised image after byte quantisation.
  std::vector<std::uint8_t> bytes(px.size() * 4, 0);
  write_pixels_to_rgba(bytes, flat);
  const FloatMap e = edge_map_rgba(w, h, bytes, EdgeMode::XDoG);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const float base = clamp01((clamp01(e[i]) - 0.24f) / 0.76f);
    // Edges at or below 0.24 give no ink.
    const float q = base > 0.0f ? std::pow(base, 0.72f) : 0.0f;
    ASSERT_EQ(inked[i], blend_rgb(flat[i], Rgbf{0.0f, 0.0f, 0.0f}, q * 0.82f)) << "toon pixel " << i;
  }
}

TEST_P(WindowFiltersOnRandomImages, VignetteAndNoiseMatchPerPixelDefinitions) {
  const auto [w, h, workers, wide] = GetParam();
  const PixelBuffer px = test::noisy_pixels(w, h, static_cast<std::uint32_t>(w * 5 + h));
  for (float v : {0.1f, 1.0f}) {
    PixelBuffer got = px;
    apply_vignette(got, w, h, v);
    // The centre, and the distance from it to a corner: 23x17 gives (11, 8) and reach sqrt(185),
    // about 13.6. For 1x1 the distance is 0, and the floor of 1 keeps the division finite.
    const float cx = static_cast<float>(w - 1) * 0.5f, cy = static_cast<float>(h - 1) * 0.5f;
    const float reach = std::max(std::sqrt(cx * cx + cy * cy), 1.0f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
        // f is 1 at the centre; at a corner with v = 1, it falls to 1 - 0.85 = 0.15.
        const float f = 1.0f - 0.85f * v * std::pow(std::sqrt(dx * dx + dy * dy) / reach, 1.8f);
        const Rgbf p = at(px, w, h, x, y);
        const Rgbf want{clamp01(p.r * f), clamp01(p.g * f), clamp01(p.b * f)};
        ASSERT_EQ(at(got, w, h, x, y), want) << x << "," << y;
      }
    }
  }
  for (bool grain : {false, true}) {
    PixelBuffer got = px;
    apply_noise(got, w, h, grain, 0.7f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
        const Rgbf p = at(px, w, h, x, y);
        Rgbf want;
        // Grain adds one value per pixel (seed 17, amplitude 0.7 * 0.12 = 0.084) to all three
        // channels.
        if (grain) {
          const float d = (2.0f * pseudo_noise_2d(ux, uy, 17) - 1.0f) * (0.7f * 0.12f);
          want = {clamp01(p.r + d), clamp01(p.g + d), clamp01(p.b + d)};
        } else {
          // Colour noise takes a separate value per channel (seeds 11, 23, 37) at amplitude 0.7 *
          // 0.18 = 0.126.
          const float a = 0.7f * 0.18f;
          want = {clamp01(p.r + (2.0f * pseudo_noise_2d(ux, uy, 11) - 1.0f) * a),
                  clamp01(p.g + (2.0f * pseudo_noise_2d(ux, uy, 23) - 1.0f) * a),
                  clamp01(p.b + (2.0f * pseudo_noise_2d(ux, uy, 37) - 1.0f) * a)};
        }
        ASSERT_EQ(at(got, w, h, x, y), want) << x << "," << y << (grain ? " grain" : " colour");
      }
    }
  }
}

// Single pixels, single rows and columns, widths past 256 and 512, several worker counts, and two
// cases with the wide vector paths off.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowFiltersOnRandomImages,
                         ::testing::Values(Case{1, 1, 1}, Case{1, 9, 2}, Case{9, 1, 2}, Case{3, 4, 3},
                                           Case{23, 17, 1}, Case{23, 17, 3}, Case{67, 41, 2},
                                           Case{130, 33, 4}, Case{64, 40, 2}, Case{300, 5, 2},
                                           Case{513, 9, 3}, Case{257, 1, 2}, Case{384, 3, 2, false},
                                           Case{23, 17, 1, false}));

}  // namespace
}  // namespace quib
