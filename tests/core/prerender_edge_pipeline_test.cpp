// The edge map and the outline pass against a plain composition of their steps: every blur through
// the two-pass reference box, every normalisation and threshold in its own full pass, the darkening
// with std::round. Wide images split the blurs into column bands, so band edges are covered too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "prerender_images.h"
#include "prerender_size_cases.h"
#include "quibcore/color/color_space.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/edge_effects.h"
#include "quibcore/prerender/edge_map.h"
#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

using test::Bytes;
using test::reference_box;

// Takes the maximum starting from 0 and rescales only when it exceeds 0.00001; below that floor
// the map is returned unchanged. The clamp sends negative values to 0. Example: {0, 2, 4, 1}
// becomes {0, 0.5, 1, 0.25}.
void plain_normalize(FloatMap& map) {
  float m = 0.0f;
  for (float v : map) m = std::max(m, v);
  if (m > 0.00001f) {
    for (float& v : map) v = std::clamp(v / m, 0.0f, 1.0f);
  }
}

// Reference edge map built one full pass at a time. Luma is scaled to [0, 1] and blurred at radius
// 2. The mode then makes the raw response, which is normalised, blurred again, has a wider blur
// subtracted, and is normalised twice more. The result must equal edge_map_rgba bit for bit, so
// every step and its order counts.
FloatMap plain_edge_map(const Bytes& rgba, int w, int h, EdgeMode mode) {
  FloatMap l(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < l.size(); ++i) {
    // Only the first three bytes of each 4-byte pixel are read, so alpha never affects the map.
    l[i] = luma(pack_rgb(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2])) / 255.0f;
  }
  const FloatMap b = reference_box(l, w, h, 2);
  FloatMap e(b.size());
  // The fine and coarse blurs are both taken of the already blurred luma b. Scaling by 4 and
  // clamping keeps each value in [0, 1].
  if (mode == EdgeMode::XDoG) {
    const FloatMap fine = reference_box(b, w, h, 2);
    const FloatMap coarse = reference_box(b, w, h, 7);
    for (std::size_t i = 0; i < e.size(); ++i)
      e[i] = std::clamp(4.0f * std::fabs(fine[i] - 0.95f * coarse[i]), 0.0f, 1.0f);
  } else {
    // Non-XDoG modes use the 8-neighbour Laplacian here. Border neighbours come from sample_map,
    // so a flat region gives exactly 8·c − 8·c = 0.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) sum += sample_map(b, w, h, x + dx, y + dy);
        e[static_cast<std::size_t>(y) * w + x] = std::fabs(8.0f * sample_map(b, w, h, x, y) - sum);
      }
    }
  }
  plain_normalize(e);
  // Subtracts 0.78 of a radius-6 blur from the radius-2 blur. Only pixels above that share of
  // their surroundings stay positive; the rest clip to 0 before normalising.
  const FloatMap a = reference_box(e, w, h, 2);
  const FloatMap wide = reference_box(a, w, h, 6);
  FloatMap d(a.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = std::max(a[i] - 0.78f * wide[i], 0.0f);
  plain_normalize(d);
  // A last radius-1 blur, then normalising again, so the peak is 1 unless the map fell under the
  // floor.
  FloatMap r = reference_box(d, w, h, 1);
  plain_normalize(r);
  return r;
}

// Steps 3 to 7 on the edge map `e`, each over the whole map.
Bytes plain_darken(const FloatMap& e, const Bytes& rgba, int w, int h, float strength) {
  // The mean and variance of the whole map come from one sum and one sum of squares. The variance
  // is clamped at 0 because float rounding can make sum_sq/n − mean² slightly negative. n is at
  // least 1, so an empty map divides by 1.
  float sum = 0.0f, sum_sq = 0.0f;
  for (float v : e) {
    sum += v;
    sum_sq += v * v;
  }
  const float n = static_cast<float>(std::max<std::size_t>(e.size(), 1));
  const float mean = sum / n;
  const float sigma = std::sqrt(std::max(sum_sq / n - mean * mean, 0.0f));
  // Threshold mean + 1.55σ, held in [0.4, 0.96]. Example: mean 0.1 and σ 0.1 give 0.255, which is
  // raised to 0.4.
  const float t = std::clamp(mean + 1.55f * sigma, 0.4f, 0.96f);
  FloatMap strong(e.size(), 0.0f);
  // The strict > keeps a pixel equal to t at 0. Above t the value is rescaled by (e − t)/(1 − t),
  // with the divisor floored at 0.001, then raised to 1.22. Example: t 0.4 and e 0.7 give 0.5, and
  // 0.5^1.22 ≈ 0.43.
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i] > t)
      strong[i] = std::pow(std::clamp((e[i] - t) / std::max(1.0f - t, 0.001f), 0.0f, 1.0f), 1.22f);
  }
  // Isolated strong pixels are dropped before the outline is spread, using the test references.
  const FloatMap out = test::reference_spread(test::reference_drop_isolated(strong, w, h), w, h);
  // Strength is clamped to [0, 2]. At s = 2 an outline value of 1 gives 1.76, which clamps to
  // alpha 1 and turns the pixel's colour bytes to 0. The !(a > 0) test skips zero and NaN alike.
  // Pixels that are not darkened, and every alpha byte, keep the values copied from rgba.
  const float s = std::clamp(strength, 0.0f, 2.0f);
  Bytes result = rgba;
  for (std::size_t i = 0; i < out.size(); ++i) {
    float a = std::clamp(out[i] * 0.88f * s, 0.0f, 1.0f);
    if (!(a > 0.0f)) continue;
    a = std::pow(a, 0.95f);
    for (int c = 0; c < 3; ++c) {
      result[i * 4 + c] = static_cast<std::uint8_t>(
          std::clamp(std::round(static_cast<float>(rgba[i * 4 + c]) * (1.0f - a)), 0.0f, 255.0f));
    }
  }
  return result;
}

// The full reference outline: the edge map feeds the darkening of the same image.
Bytes plain_outline(const Bytes& rgba, int w, int h, EdgeMode mode, float strength) {
  return plain_darken(plain_edge_map(rgba, w, h, mode), rgba, w, h, strength);
}

// Soft shapes over noise, so the outline finds strong, kept and isolated pixels.
Bytes shapes_image(int w, int h, std::uint32_t seed) {
  // Noise is pushed into a checker of 9×7 blocks. Every third diagonal band goes to 200–231 (200 +
  // p/8) and the rest to 0–42 (p/6), which gives sharp block borders for the edge modes.
  Bytes out = test::noisy_image(w, h, seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool inside = ((x / 9) + (y / 7)) % 3 == 0;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(inside ? 200 + p[c] / 8 : p[c] / 6);
    }
  }
  return out;
}

using Case = test::SizeCase;
using EdgePipelineOnRandomImages = test::SizeCaseTest;

// For each image and mode, the edge map must match exactly. The in-place outline at two strengths
// must then match the reference, and edge_outlined_copy must match the in-place result. ASSERT
// stops at the first difference.
TEST_P(EdgePipelineOnRandomImages, EdgeMapAndOutlineMatchPlainSteps) {
  const auto [w, h, workers, wide] = GetParam();
  // Seeds come from the size, so each size gets its own images and every run repeats the same
  // ones.
  for (const Bytes& image : {test::noisy_image(w, h, static_cast<std::uint32_t>(w * 13 + h)),
                             shapes_image(w, h, static_cast<std::uint32_t>(w + h))}) {
    for (EdgeMode mode : {EdgeMode::XDoG, EdgeMode::Laplacian}) {
      const std::string what =
          std::to_string(w) + "x" + std::to_string(h) + " " + std::string(edge_mode_label(mode));
      ASSERT_EQ(edge_map_rgba(w, h, image, mode), plain_edge_map(image, w, h, mode)) << what;
      for (float strength : {0.35f, 2.0f}) {
        Bytes outlined = image;
        apply_edge_outline(outlined, w, h, mode, strength);
        ASSERT_EQ(outlined, plain_outline(image, w, h, mode, strength)) << what << " strength " << strength;
        ASSERT_EQ(edge_outlined_copy(image, w, h, mode, strength), outlined)
            << what << " strength " << strength << " on a copy";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EdgePipelineOnRandomImages,
                         ::testing::Values(Case{1, 1, 1, true}, Case{1, 9, 2, true}, Case{9, 1, 2, true},
                                           Case{5, 3, 1, true}, Case{37, 23, 2, true}, Case{300, 19, 2, true},
                                           Case{300, 19, 2, false}, Case{517, 11, 3, true},
                                           Case{517, 11, 1, false},
                                           // Large enough for the threshold sums to be split
                                           // between two threads.
                                           Case{600, 450, 2, true}));

// Raw edge maps made to reach the corners of the pass after its edge map: exact zeros, thresholds
// held at either clamp with values on and just above them, clusters that survive the isolation
// filter, and maps too faint to be scaled.
struct RawMapKind {
  // Label printed in failure messages.
  const char* name;
  // Produces the raw value for pixel (x, y), drawing from the generator shared across one map.
  float (*value)(std::mt19937& rng, int x, int y);
};

// Draws a uniform index into the list, which must not be empty.
float pick(std::mt19937& rng, std::initializer_list<float> values) {
  return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
}
float uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

const RawMapKind RAW_MAP_KINDS[] = {
    {"mostly zeros", [](std::mt19937& rng, int, int) { return uniform(rng, 0.0f, 1.0f) < 0.7f ? 0.0f : uniform(rng, 0.0f, 3.5f); }},
    {"no zeros", [](std::mt19937& rng, int, int) { return uniform(rng, 0.001f, 0.8f); }},
    {"all above 0.4", [](std::mt19937& rng, int, int) { return uniform(rng, 0.45f, 1.0f); }},
    {"clusters",
     [](std::mt19937& rng, int x, int y) {
       // Two interleaved stripe patterns make dense high-value groups that have enough strong
       // neighbours to pass the isolation filter.
       return (x / 3 + y / 2) % 5 == 0 || (x * 7 + y * 3) % 11 == 0 ? uniform(rng, 0.7f, 1.0f) : uniform(rng, 0.0f, 0.3f);
     }},
    {"clusters at block edges",
     [](std::mt19937& rng, int x, int y) {
       // Strong pixels sit only in columns 13–15 and 32–34 of each 48-column stretch, and only in
       // rows where y % 6 < 3. Everything else is exactly 0.
       const int column = x % 48;
       const bool inside = (column >= 13 && column < 16) || (column >= 32 && column < 35);
       return inside && y % 6 < 3 ? uniform(rng, 0.5f, 1.0f) : 0.0f;
     }},
    {"threshold at 0.4",
     [](std::mt19937& rng, int x, int y) {
       // About a third of the pixels are exactly 0.4, the next float above it, or above it. With
       // the rest at 0, the threshold clamps to 0.4, so both the equal and the just-above cases
       // meet the strict comparison.
       return (x + 2 * y) % 3 == 0 ? pick(rng, {0.4f, std::nextafter(0.4f, 1.0f), uniform(rng, 0.4f, 1.0f)}) : 0.0f;
     }},
    {"threshold at 0.96",
     [](std::mt19937& rng, int, int) {
       // Most pixels are 1.0, which pushes mean + 1.55σ to the upper clamp of 0.96. The remaining
       // pixels sit on or just above it.
       return uniform(rng, 0.0f, 1.0f) < 0.8f ? 1.0f : pick(rng, {0.96f, std::nextafter(0.96f, 1.0f)});
     }},
    {"too faint to scale", [](std::mt19937& rng, int, int) { return uniform(rng, 0.0f, 0.00001f); }},
    {"all zero", [](std::mt19937&, int, int) { return 0.0f; }},
};

using OutlineFromMapOnRandomMaps = test::SizeCaseTest;

// The generator is reseeded for each kind, so a map does not depend on the kinds before it. The
// function under test gets the raw map and its peak, while the reference normalises its own copy.
TEST_P(OutlineFromMapOnRandomMaps, MatchesPlainStepsThreeToSeven) {
  const auto [w, h, workers, wide] = GetParam();
  const Bytes image = test::noisy_image(w, h, static_cast<std::uint32_t>(w * 31 + h));
  for (const RawMapKind& kind : RAW_MAP_KINDS) {
    std::mt19937 rng(static_cast<std::uint32_t>(w * 7 + h));
    FloatMap raw(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) raw[static_cast<std::size_t>(y) * w + x] = kind.value(rng, x, y);
    // The map holds at least one pixel here, since every case has w and h of at least 1.
    const float peak = *std::max_element(raw.begin(), raw.end());
    FloatMap e = raw;
    plain_normalize(e);
    for (float strength : {0.35f, 2.0f}) {
      Bytes outlined = image;
      apply_edge_outline_from_map(outlined, w, h, raw, peak, strength);
      ASSERT_EQ(outlined, plain_darken(e, image, w, h, strength))
          << w << "x" << h << " " << kind.name << " strength " << strength;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OutlineFromMapOnRandomMaps,
                         ::testing::Values(Case{1, 1, 1, true}, Case{1, 9, 2, true}, Case{9, 1, 2, true},
                                           Case{5, 3, 1, true}, Case{17, 5, 2, true}, Case{33, 7, 1, false},
                                           Case{37, 23, 2, true}, Case{48, 40, 2, true}, Case{300, 19, 2, true},
                                           Case{300, 19, 1, false}, Case{131, 90, 2, true}));

// write_pixels_to_rgba must agree with channel_byte for every value. The values include signed
// zeros, out-of-range values, NaN, infinities, and each multiple of 1/2550 with its float
// neighbours. Each byte's halfway point (k + 0.5)/255 equals (10k + 5)/2550, so every rounding
// boundary is hit from both sides.
TEST(PreRenderBytes, WrittenPixelsMatchChannelByte) {
  std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1.0f, 2.0f, std::nanf(""), HUGE_VALF, -HUGE_VALF};
  for (int i = 0; i <= 2550; ++i) {
    const float v = static_cast<float>(i) / 2550.0f;
    values.insert(values.end(), {v, std::nextafter(v, 0.0f), std::nextafter(v, 1.0f)});
  }
  // Odd pixel counts leave a tail after the groups of four.
  for (std::size_t skip : {0u, 1u, 2u}) {
    PixelBuffer pixels;
    for (std::size_t i = skip; i + 2 < values.size(); i += 3)
      pixels.push_back({values[i], values[i + 1], values[i + 2]});
    // The bytes are prefilled with 77, so any write to the alpha byte would show.
    Bytes bytes(pixels.size() * 4, 77);
    write_pixels_to_rgba(bytes, pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const float* c = &pixels[i].r;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(bytes[i * 4 + k], channel_byte(c[k])) << c[k];
      ASSERT_EQ(bytes[i * 4 + 3], 77) << "alpha is left alone";
    }
  }
}

}  // namespace
}  // namespace quib
