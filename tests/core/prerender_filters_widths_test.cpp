// Filters with loops for several vector widths (16, 8 and 4 lanes) against their plain definitions:
// the widest path the processor has is the one the other tests see, so the narrower ones are forced
// here. Sizes put pixels in every width's groups and tails, and radii beyond the image's sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

#include "prerender_images.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/window_filters.h"

namespace quib {
namespace {

// Picks the width SetUp forces: Sixteen allows wide and widest vectors, Eight allows wide but not
// widest, and Four allows neither.
enum class Lanes { Sixteen, Eight, Four };

// One test parameter: the lane width to force and the worker count handed to
// set_prerender_worker_count.
struct WidthCase {
  Lanes lanes;
  int workers;
};

class FiltersAtEachWidth : public ::testing::TestWithParam<WidthCase> {
 protected:
  // These settings outlast the test, so TearDown puts them back (worker count 0, both widths
  // allowed) before the next case runs.
  void SetUp() override {
    set_prerender_worker_count(GetParam().workers);
    set_wide_vectors_allowed(GetParam().lanes != Lanes::Four);
    set_widest_vectors_allowed(GetParam().lanes == Lanes::Sixteen);
  }
  void TearDown() override {
    set_prerender_worker_count(0);
    set_wide_vectors_allowed(true);
    set_widest_vectors_allowed(true);
  }
};

struct Size {
  int w, h;
};
// Sizes that split rows into whole groups and tails: 17 is one group of sixteen plus one, 33 is
// two plus one, 47 is two plus fifteen, and 70 is four plus six, while the one-pixel sides let
// every radius reach past the image.
constexpr Size SIZES[] = {{1, 1}, {1, 6}, {5, 1}, {2, 3}, {17, 5}, {33, 4}, {47, 9}, {70, 3}};

TEST_P(FiltersAtEachWidth, BilateralMatchesPlainDefinition) {
  for (const Size size : SIZES) {
    PixelBuffer px = test::noisy_pixels(size.w, size.h, static_cast<std::uint32_t>(size.w * 13 + size.h));
    // Some exactly equal neighbours, so range factors of exp(-0) appear inside groups.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = {0.5f, 0.25f, std::round(px[i].b)};
    // Radii 1 to 3 on images as small as 1x1 push windows beyond every side, and three strengths
    // vary the range weighting.
    for (int r = 1; r <= 3; ++r) {
      for (const float strength : {0.05f, 0.6f, 1.0f}) {
        // Exact equality: each forced width must give the same floats as the plain bilateral, not
        // merely close ones.
        ASSERT_EQ(blur_pixels_bilateral(px, size.w, size.h, r, strength),
                  test::reference_bilateral(px, size.w, size.h, r, strength))
            << size.w << "x" << size.h << " r " << r << " strength " << strength;
      }
    }
  }
}

TEST_P(FiltersAtEachWidth, SmallMedianMatchesSortedWindow) {
  for (const Size size : SIZES) {
    PixelBuffer px = test::noisy_pixels(size.w, size.h, static_cast<std::uint32_t>(size.w * 7 + size.h));
    // Red and blue are set to 0.5 on every fifth pixel, so windows hold equal values that the
    // median's comparisons must order consistently.
    for (std::size_t i = 0; i < px.size(); i += 5) px[i] = {0.5f, px[i].g, 0.5f};  // ties
    const PixelBuffer got = median_filter(px, size.w, size.h, 1);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        for (int c = 0; c < 3; ++c) {
          std::vector<float> window;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) window.push_back((&px[pixel_index(size.w, size.h, x + dx, y + dy)].r)[c]);
          std::sort(window.begin(), window.end());
          // Index 4 is the middle of nine sorted values; for a window holding 0.1 to 0.9 it is
          // 0.5.
          ASSERT_EQ((&got[static_cast<std::size_t>(y) * size.w + x].r)[c], window[4])
              << size.w << "x" << size.h << " at " << x << "," << y;
        }
      }
    }
  }
}

// motion_blur as defined: every tap looked up pixel by pixel.
PixelBuffer reference_motion_blur(const PixelBuffer& px, int w, int h, int r, float angle_deg) {
  // Converts degrees to radians (pi/180).
  const float theta = angle_deg * 0.017453292f;
  const float c = std::cos(theta), s = std::sin(theta);
  float weight_sum = 0.0f;
  // Weights fall off linearly from the centre: for r = 1 the taps -1, 0 and 1 weigh 0.5, 1 and
  // 0.5, summing to 2, which then divides every channel sum.
  for (int t = -r; t <= r; ++t) weight_sum += 1.0f - static_cast<float>(std::abs(t)) / static_cast<float>(r + 1);
  const float divisor = std::max(weight_sum, 0.0001f);
  PixelBuffer out(px.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float sr = 0.0f, sg = 0.0f, sb = 0.0f;
      for (int t = -r; t <= r; ++t) {
        const float weight = 1.0f - static_cast<float>(std::abs(t)) / static_cast<float>(r + 1);
        // Each tap steps t along (cos, sin) and rounds to the nearest pixel; at 90 degrees and t =
        // 2, y moves by 2 and x stays put because the tiny cosine rounds away.
        const int sx = static_cast<int>(std::round(static_cast<float>(x) + c * static_cast<float>(t)));
        const int sy = static_cast<int>(std::round(static_cast<float>(y) + s * static_cast<float>(t)));
        const Rgbf n = px[pixel_index(w, h, sx, sy)];
        sr += n.r * weight;
        sg += n.g * weight;
        sb += n.b * weight;
      }
      out[static_cast<std::size_t>(y) * w + x] = {sr / divisor, sg / divisor, sb / divisor};
    }
  }
  return out;
}

TEST_P(FiltersAtEachWidth, MotionBlurMatchesPlainDefinition) {
  // Wide enough for whole blocks of pixels with one shift per tap, and their ragged ends.
  for (const Size size : {Size{1, 1}, Size{3, 7}, Size{64, 3}, Size{150, 6}, Size{201, 5}}) {
    const PixelBuffer px = test::noisy_pixels(size.w, size.h, static_cast<std::uint32_t>(size.w * 3 + size.h));
    for (const int r : {1, 4, 10}) {
      // Angles 0 and 90 follow an axis, while 137 and -45 give a negative cosine or sine, so taps
      // step in both directions.
      for (const float angle : {0.0f, 30.0f, 90.0f, 137.0f, -45.0f}) {
        ASSERT_EQ(motion_blur(px, size.w, size.h, r, angle), reference_motion_blur(px, size.w, size.h, r, angle))
            << size.w << "x" << size.h << " r " << r << " angle " << angle;
      }
    }
  }
}

TEST_P(FiltersAtEachWidth, PixelBytesRoundClampedChannelsAndKeepAlpha) {
  // Out-of-range values, NaN, exact half steps and their neighbours, over lengths that end inside
  // a group of sixteen.
  const float specials[] = {-0.5f, -0.0f, 0.0f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                            0.5f / 255.0f, std::nextafter(0.5f / 255.0f, 0.0f), 127.5f / 255.0f,
                            std::nextafter(127.5f / 255.0f, 1.0f), 254.5f / 255.0f, 0.3f};
  // Lengths end at every position of a group: 16 and 80 are whole groups, 37 is two groups plus
  // five.
  for (const std::size_t n : {1u, 15u, 16u, 17u, 37u, 80u}) {
    PixelBuffer px = test::noisy_pixels(static_cast<int>(n), 1, static_cast<std::uint32_t>(n));
    // Puts one special value into one channel of each pixel, rotating the channel with i % 3 and
    // stepping through the twelve specials by 5, so each special lands in varied channels and
    // lanes.
    for (std::size_t i = 0; i < n; ++i) (&px[i].r)[i % 3] = specials[(i * 5) % std::size(specials)];
    std::vector<std::uint8_t> rgba(n * 4);
    // Known alpha bytes (i * 37) are compared against their copies in before, so a write into
    // alpha is caught.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    const std::vector<std::uint8_t> before = rgba;
    write_pixels_to_rgba(rgba, px);
    for (std::size_t i = 0; i < n; ++i) {
      // Expected bytes come from channel_byte, so the vector path must match its rounding for NaN,
      // negatives and half steps.
      ASSERT_EQ(rgba[4 * i], channel_byte(px[i].r)) << n << " pixels, at " << i;
      ASSERT_EQ(rgba[4 * i + 1], channel_byte(px[i].g)) << n << " pixels, at " << i;
      ASSERT_EQ(rgba[4 * i + 2], channel_byte(px[i].b)) << n << " pixels, at " << i;
      ASSERT_EQ(rgba[4 * i + 3], before[4 * i + 3]) << n << " pixels, at " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FiltersAtEachWidth,
                         ::testing::Values(WidthCase{Lanes::Sixteen, 1}, WidthCase{Lanes::Sixteen, 2},
                                           WidthCase{Lanes::Eight, 1}, WidthCase{Lanes::Eight, 2},
                                           WidthCase{Lanes::Four, 2}));

}  // namespace
}  // namespace quib
