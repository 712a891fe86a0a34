#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prerender_images.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/color_stage.h"

namespace quib {
namespace {

using test::Bytes;

Bytes colored(const Bytes& in, int w, int h, const PreRenderColorSettings& s) {
  return test::applied(&apply_color_stage, in, w, h, s);
}

Bytes pixels_of(std::initializer_list<std::array<std::uint8_t, 3>> colors) {
  Bytes out;
  for (const auto& c : colors) out.insert(out.end(), {c[0], c[1], c[2], 255});
  return out;
}

void expect_rgb(const Rgbf& got, const Rgbf& want, const char* what, float tol = 1e-6f) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

TEST(PreRenderColorOps, HsvToRgbSectors) {
  struct Case {
    float h, s, v;
    Rgbf want;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, {1, 0, 0}},
      {1.0f / 3.0f, 1.0f, 1.0f, {0, 1, 0}},
      {2.0f / 3.0f, 1.0f, 1.0f, {0, 0, 1}},
      {0.5f, 1.0f, 1.0f, {0, 1, 1}},
      {1.0f / 6.0f, 1.0f, 0.5f, {0.5f, 0.5f, 0}},
      {5.0f / 6.0f, 1.0f, 1.0f, {1, 0, 1}},
      {-0.5f, 1.0f, 1.0f, {0, 1, 1}},
      {1.25f, 0.5f, 1.0f, {0.75f, 1.0f, 0.5f}},
      {0.3f, 0.000001f, 0.4f, {0.4f, 0.4f, 0.4f}},
      // wrap(-1e-9) + 1 rounds to 1: sector 6 takes the last branch, (v, p, q) with f = 0.
      {-1e-9f, 1.0f, 1.0f, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " s " << c.s << " v " << c.v);
    expect_rgb(hsv_to_rgb(c.h, c.s, c.v), c.want, "hsv");
  }
}

TEST(PreRenderColorOps, LumaScalingAndGrading) {
  expect_rgb(scale_pixel_to_luma({0, 0, 0}, 0.3f), {0.3f, 0.3f, 0.3f}, "black takes the target grey");
  expect_rgb(scale_pixel_to_luma({0.2f, 0.2f, 0.2f}, 0.5f), {0.5f, 0.5f, 0.5f}, "grey scales", 1e-5f);
  // Luma 0.5925: red clamps at 1, green scales to 0.5 / 0.5925.
  expect_rgb(scale_pixel_to_luma({1.0f, 0.5f, 0.0f}, 1.0f), {1.0f, 0.84388f, 0.0f}, "clamped channels",
             1e-5f);
  expect_rgb(grade_toward_hue({0.4f, 0.4f, 0.4f}, 0.0f, -1.0f), {0.3f, 0.3f, 0.3f}, "darken by 25%");
  // Positive amount: 35 % toward hsv(0, 0.6, 1) = (1, 0.4, 0.4).
  expect_rgb(grade_toward_hue({0.0f, 0.0f, 0.0f}, 360.0f, 2.0f), {0.35f, 0.14f, 0.14f}, "tint toward red");
  expect_rgb(grade_toward_hue({0.1f, 0.2f, 0.3f}, 90.0f, 0.00005f), {0.1f, 0.2f, 0.3f}, "tiny amount");
  const std::vector<Rgbf> centres = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}};
  EXPECT_EQ(nearest_center_index({0.1f, 0.1f, 0.1f}, centres), 0);
  EXPECT_EQ(nearest_center_index({0.9f, 0.9f, 0.9f}, centres), 1);
}

// The pipeline skips the stage when it is an identity; running it anyway must agree byte for byte.
TEST(PreRenderColorStage, NeutralSettingsLeaveEveryByte) {
  Bytes all_levels;
  for (int v = 0; v < 256; ++v)
    all_levels.insert(all_levels.end(),
                      {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v * 7), std::uint8_t(v)});
  PreRenderColorSettings neutral;
  EXPECT_TRUE(color_stage_is_identity(neutral));
  EXPECT_EQ(colored(all_levels, 16, 16, neutral), all_levels);
  // Fields read only by inactive steps, and values clamped back to neutral, are still neutral.
  neutral.bw_threshold = 0.9f;
  neutral.grayscale_tint_hue_deg = 100.0f;
  neutral.black_level = -1.0f;
  neutral.white_level = 4.0f;
  neutral.posterize_levels = 1;
  neutral.quantize_colors = 1;
  EXPECT_TRUE(color_stage_is_identity(neutral));
  EXPECT_EQ(colored(all_levels, 16, 16, neutral), all_levels);
  neutral.gamma = 1.01f;
  EXPECT_FALSE(color_stage_is_identity(neutral));
}

TEST(PreRenderColorStage, WorkingSpacesAndRouting) {
  const Bytes in = pixels_of({{255, 0, 0}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}});
  struct Case {
    const char* what;
    void (*edit)(PreRenderColorSettings&);
    Bytes want;
  };
  const Case cases[] = {
      {"swap red and blue",
       [](PreRenderColorSettings& s) {
         s.out_r_source = ChannelSource::Blue;
         s.out_b_source = ChannelSource::Red;
       },
       pixels_of({{0, 0, 255}, {30, 20, 10}, {50, 100, 200}, {255, 255, 255}})},
      {"zero green, halve blue",
       [](PreRenderColorSettings& s) {
         s.zero_green = true;
         s.blue_gain = 0.5f;
       },
       pixels_of({{255, 0, 0}, {10, 0, 15}, {200, 0, 25}, {255, 0, 128}})},
      // Luma 76.245, 18.15, 124.2 and 255.
      {"grayscale", [](PreRenderColorSettings& s) { s.color_space = PreRenderColorSpace::Grayscale; },
       pixels_of({{76, 76, 76}, {18, 18, 18}, {124, 124, 124}, {255, 255, 255}})},
      {"black and white at 0 is all white",
       [](PreRenderColorSettings& s) {
         s.color_space = PreRenderColorSpace::BlackWhite;
         s.bw_threshold = 0.0f;
       },
       pixels_of({{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}})},
      {"black and white at 1 keeps only white",
       [](PreRenderColorSettings& s) {
         s.color_space = PreRenderColorSpace::BlackWhite;
         s.bw_threshold = 1.0f;
       },
       pixels_of({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}})},
      // Red in HSV is (0, 1, 1); white is (0, 0, 1).
      {"hsv view", [](PreRenderColorSettings& s) { s.color_space = PreRenderColorSpace::Hsv; },
       pixels_of({{0, 255, 255}, {149, 170, 30}, {14, 191, 200}, {0, 0, 255}})},
      // Y, then Cr + 0.5, then Cb + 0.5: red has Y 0.299, Cr 0.5, Cb -0.1687.
      {"ycrcb view", [](PreRenderColorSettings& s) { s.color_space = PreRenderColorSpace::YCrCb; },
       pixels_of({{76, 255, 84}, {18, 122, 134}, {124, 182, 86}, {255, 128, 128}})},
  };
  for (const Case& c : cases) {
    PreRenderColorSettings s;
    c.edit(s);
    EXPECT_EQ(colored(in, 2, 2, s), c.want) << c.what;
  }
}

TEST(PreRenderColorStage, LevelsClampWhiteAboveBlack) {
  const Bytes in = pixels_of({{0, 128, 255}, {130, 140, 150}});
  PreRenderColorSettings crossed;
  crossed.black_level = 0.5f;
  crossed.white_level = 0.2f;  // behaves as 0.51
  PreRenderColorSettings explicit_white = crossed;
  explicit_white.white_level = 0.51f;
  const Bytes out = colored(in, 2, 1, crossed);
  EXPECT_EQ(out, colored(in, 2, 1, explicit_white));
  // (v − 0.5) / 0.01: 128 → 0.00196 / 0.01 → 50; 130 → 0.0098 / 0.01 → 250.
  EXPECT_EQ(out, pixels_of({{0, 50, 255}, {250, 255, 255}}));
}

TEST(PreRenderColorStage, HistogramEqualisation) {
  PreRenderColorSettings s;
  s.histogram_equalization = true;
  // Uniform image: every pixel keeps its own bin / 255 luma.
  const Bytes grey = test::flat_image(4, 4, 90, 90, 90);
  EXPECT_EQ(colored(grey, 4, 4, s), grey);
  // Four grey levels, one pixel each: cdf_min 1, total 4 → 0, 1/3, 2/3, 1.
  const Bytes ramp = pixels_of({{10, 10, 10}, {50, 50, 50}, {100, 100, 100}, {200, 200, 200}});
  EXPECT_EQ(colored(ramp, 4, 1, s), pixels_of({{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));
}

TEST(PreRenderColorStage, ClaheOnTilesWithoutInterpolation) {
  PreRenderColorSettings s;
  s.clahe_strength = 1.0f;
  // 2 x 1 image: two tiles of one pixel; each maps to its own bin / 255 (total equals cdf_min).
  const Bytes two = pixels_of({{40, 40, 40}, {200, 200, 200}});
  EXPECT_EQ(colored(two, 2, 1, s), two);
  // Flat 16 x 16: tiles of 4 pixels, clip limit 1, excess 3 goes to bins 0..2; cdf_min 1 of 4, so the
  // pixels' bin maps to (4 − 1) / (4 − 1) = 1.
  const Bytes flat = test::flat_image(16, 16, 77, 77, 77);
  EXPECT_EQ(colored(flat, 16, 16, s), test::flat_image(16, 16, 255, 255, 255));
  s.clahe_strength = 0.5f;  // clip limit trunc(4 / 256 · 3.5) → 1 again; target 0.5 + 0.5 · 77 / 255
  EXPECT_EQ(colored(flat, 16, 16, s), test::flat_image(16, 16, 166, 166, 166));
}

TEST(PreRenderColorStage, HueSteps) {
  struct Case {
    const char* what;
    void (*edit)(PreRenderColorSettings&);
    Bytes in;
    Bytes want;
  };
  const Case cases[] = {
      {"hue rotate 180 turns red into cyan", [](PreRenderColorSettings& s) { s.hue_rotate_deg = 180.0f; },
       pixels_of({{255, 0, 0}}), pixels_of({{0, 255, 255}})},
      {"saturation 0 gives grey at the value", [](PreRenderColorSettings& s) { s.saturation = 0.0f; },
       pixels_of({{200, 100, 50}}), pixels_of({{200, 200, 200}})},
      {"mask keeps reds and greys, greys out the rest",
       [](PreRenderColorSettings& s) { s.color_mask_enabled = true; },
       pixels_of({{255, 0, 0}, {255, 0, 40}, {0, 0, 255}, {90, 90, 90}}),
       pixels_of({{255, 0, 0}, {255, 0, 40}, {29, 29, 29}, {90, 90, 90}})},
      {"replace moves the source hue fully to the target",
       [](PreRenderColorSettings& s) {
         s.color_replace_enabled = true;
         s.color_replace_to_hue_deg = 120.0f;
       },
       pixels_of({{255, 0, 0}, {0, 0, 255}}), pixels_of({{0, 255, 0}, {0, 0, 255}})},
      // From = to: only a pixel exactly at that hue stays; hue 350.6 moves 61 % of the way to 0.
      {"replace with from = to",
       [](PreRenderColorSettings& s) {
         s.color_replace_enabled = true;
         s.color_replace_to_hue_deg = 0.0f;
       },
       pixels_of({{255, 0, 0}, {255, 0, 40}}), pixels_of({{255, 0, 0}, {255, 0, 16}})},
      {"posterize 2 gives channels in {0, 1}", [](PreRenderColorSettings& s) { s.posterize_levels = 2; },
       pixels_of({{127, 128, 10}}), pixels_of({{0, 255, 0}})},
      {"invert", [](PreRenderColorSettings& s) { s.invert = true; }, pixels_of({{0, 100, 255}}),
       pixels_of({{255, 155, 0}})},
      {"solarize inverts bright pixels only", [](PreRenderColorSettings& s) { s.solarize_threshold = 0.5f; },
       pixels_of({{250, 250, 250}, {20, 20, 20}}), pixels_of({{5, 5, 5}, {20, 20, 20}})},
      // Luma 40/255 gives the shadow weight −0.651, a 16.3 % darkening; white is no shadow.
      {"negative shadows darken dark pixels", [](PreRenderColorSettings& s) { s.shadows_amount = -1.0f; },
       pixels_of({{0, 0, 0}, {40, 40, 40}, {255, 255, 255}}),
       pixels_of({{0, 0, 0}, {33, 33, 33}, {255, 255, 255}})},
      {"positive shadows pull 35 % toward the hue",
       [](PreRenderColorSettings& s) {
         s.shadows_amount = 1.0f;
         s.shadows_hue_deg = 0.0f;
       },
       pixels_of({{0, 0, 0}}), pixels_of({{89, 36, 36}})},
  };
  for (const Case& c : cases) {
    PreRenderColorSettings s;
    c.edit(s);
    EXPECT_EQ(colored(c.in, static_cast<int>(c.in.size() / 4), 1, s), c.want) << c.what;
  }
}

TEST(PreRenderColorStage, QuantisationWithTwoColours) {
  PreRenderColorSettings s;
  s.quantize_colors = 2;
  const std::array<std::uint8_t, 3> a = {200, 30, 30}, b = {20, 40, 220};
  // First sample (pixel 0) and middle sample (pixel 2) differ: the image survives.
  const Bytes apart = pixels_of({a, a, b, b});
  EXPECT_EQ(colored(apart, 4, 1, s), apart);
  // Same colours at both: the first round moves centre 0 to the mean and the colours separate later.
  const Bytes same = pixels_of({a, b, a, b});
  EXPECT_EQ(colored(same, 4, 1, s), same);
  // k not below the pixel count: nothing happens, even to colours k-means would merge.
  const Bytes three = pixels_of({{10, 10, 10}, {12, 12, 12}, {240, 240, 240}});
  s.quantize_colors = 3;
  EXPECT_EQ(colored(three, 3, 1, s), three);
  s.quantize_colors = 2;
  EXPECT_EQ(colored(three, 3, 1, s), pixels_of({{11, 11, 11}, {11, 11, 11}, {240, 240, 240}}));
}

}  // namespace
}  // namespace quib

namespace quib {
namespace {

// The batched search must pick exactly what the one-at-a-time search picks, also between centres
// whose distances differ by a rounding step or not at all.
TEST(PreRenderColorQuantize, NearestCentreMatchesTheStraightSearch) {
  std::uint32_t s = 99u;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (std::size_t k : {1u, 2u, 3u, 7u, 32u, 64u}) {
    std::vector<Rgbf> centres(k);
    for (Rgbf& c : centres) c = {next(), next(), next()};
    if (k >= 3) {
      centres[k - 1] = centres[0];  // a duplicate: the first must win
      centres[1] = {std::nextafter(centres[0].r, 1.0f), centres[0].g, std::nextafter(centres[0].b, 0.0f)};
    }
    const NearestCentre nearest(centres);
    for (int i = 0; i < 20000; ++i) {
      Rgbf p{next(), next(), next()};
      if (i % 4 == 0) p = centres[static_cast<std::size_t>(i / 4) % k];  // exactly on a centre
      if (i % 4 == 1) {
        const Rgbf& c = centres[static_cast<std::size_t>(i) % k];
        p = {std::nextafter(c.r, 2.0f), c.g, std::nextafter(c.b, -1.0f)};  // a hair away from one
      }
      ASSERT_EQ(nearest(p), nearest_center_index(p, centres)) << "k " << k << " sample " << i;
    }
    const Rgbf bad{std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f};
    EXPECT_EQ(nearest(bad), nearest_center_index(bad, centres));
  }
}

}  // namespace
}  // namespace quib
