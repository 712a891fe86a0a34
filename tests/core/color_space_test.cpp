/*
 * Tests the colour conversions: float-to-byte quantisation, packing with red in the low byte, sRGB
 * decoding, CIE L*a*b*, Oklab, YCbCr, luma, weighted RGB distances and HSV. Each test compares
 * against hand-worked or published values within a stated tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/color/rgb.h"

namespace quib {
namespace {

struct QuantizeCase {
  float in;
  std::uint8_t out;
};

TEST(ColorQuantize, RoundsHalfAwayAndClamps) {
  // 0.498 * 255 is 126.99 and rounds down to 127; 1/255 scales back to 1.
  const std::vector<QuantizeCase> cases = {
      {0.5f, 128},  // 127.5 rounds away from zero
      {0.0f, 0},      {1.0f, 255},     {-0.25f, 0},  {1.75f, 255},
      {-std::numeric_limits<float>::infinity(), 0},  {std::numeric_limits<float>::infinity(), 255},
      {std::numeric_limits<float>::quiet_NaN(), 0},  // never an out-of-range byte
      {1.0f / 255.0f, 1},  {0.498f, 127},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quantize_channel(c.in), c.out) << "input " << c.in;
  }
  EXPECT_EQ(quantize_rgb(Rgbf{0.5f, -1.0f, 2.0f}), (Rgb8{128, 0, 255}));
}

// The rounding is written without std::round; around every half step, where the two could part,
// it must agree with round(clamp(c) * 255) float for float.
TEST(ColorQuantize, AgreesWithStdRoundAroundEveryHalfStep) {
  for (int k = 0; k <= 255; ++k) {
    // For each level k, the walk runs through the floats around the exact step k/255 and the half
    // step (k + 0.5)/255, where rounding flips from one byte to the next.
    for (const float centre : {(static_cast<float>(k) + 0.5f) / 255.0f, static_cast<float>(k) / 255.0f}) {
      float c = centre;
      // 300 steps down and then 600 steps up cover the same number of floats on each side of the
      // centre.
      for (int i = 0; i < 300; ++i) {
        c = std::nextafter(c, -1.0f);
      }
      for (int i = 0; i < 600; ++i, c = std::nextafter(c, 2.0f)) {
        // This clamp stands in for the clamp inside quantize_channel. NaN is never produced here,
        // so the NaN rule is checked only in the case table.
        const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
        const auto expected = static_cast<std::uint8_t>(std::round(clamped * 255.0f));
        ASSERT_EQ(quantize_channel(c), expected) << "input " << c;
      }
    }
  }
}

TEST(ColorPacking, RedInLowByteAndTopByteIgnored) {
  EXPECT_EQ(pack_rgb(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(unpack_rgb(0xFF563412u), (Rgb8{0x12, 0x34, 0x56}));
  // The top byte is ignored, so 0xFF000000 counts as black and has luma 0.
  EXPECT_EQ(luma(0xFF000000u), 0.0f);
}

TEST(ColorSpace, SrgbDecodingMatchesStandardCurve) {
  EXPECT_EQ(srgb_u8_to_linear(0), 0.0f);
  EXPECT_FLOAT_EQ(srgb_u8_to_linear(255), 1.0f);
  // 10/255 = 0.0392 is on the linear segment, 11/255 = 0.0431 on the power segment.
  EXPECT_NEAR(srgb_u8_to_linear(10), 0.0030353f, 1e-6f);
  EXPECT_NEAR(srgb_u8_to_linear(11), 0.0033465f, 1e-6f);
  // 128/255 lies on the power segment: ((0.50196 + 0.055) / 1.055)^2.4 is about 0.21586.
  EXPECT_NEAR(srgb_u8_to_linear(128), 0.2158605f, 1e-6f);
}

TEST(ColorSpace, LabFunctionJoinsContinuously) {
  EXPECT_NEAR(lab_f(0.0f), 4.0f / 29.0f, 1e-6f);
  // 0.008856452 is where the linear branch gives way to the cube root, so both forms must agree
  // there; 0.125 is 0.5 cubed.
  EXPECT_NEAR(lab_f(0.008856452f), std::cbrt(0.008856452f), 1e-5f);
  EXPECT_FLOAT_EQ(lab_f(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(lab_f(0.125f), 0.5f);
}

struct TripleCase {
  std::uint32_t rgb;
  float x, y, z;
};

// CIE L*a*b* (D65) of the sRGB primaries and white, as published by common colour calculators.
TEST(ColorSpace, LabMatchesPublishedValues) {
  const std::vector<TripleCase> cases = {
      {pack_rgb(255, 255, 255), 100.0f, 0.0f, 0.0f},       {pack_rgb(0, 0, 0), 0.0f, 0.0f, 0.0f},
      {pack_rgb(255, 0, 0), 53.2408f, 80.0925f, 67.2032f},  {pack_rgb(0, 255, 0), 87.7347f, -86.1827f, 83.1793f},
      {pack_rgb(0, 0, 255), 32.2970f, 79.1875f, -107.8602f},
  };
  for (const auto& c : cases) {
    const Lab lab = rgb_to_lab(c.rgb);
    EXPECT_NEAR(lab.l, c.x, 2e-3f) << std::hex << c.rgb;
    EXPECT_NEAR(lab.a, c.y, 2e-3f) << std::hex << c.rgb;
    EXPECT_NEAR(lab.b, c.z, 2e-3f) << std::hex << c.rgb;
  }
  // White must land on the D65 white point, which the L*a*b* values above are scaled by.
  const Xyz white = rgb_to_xyz(pack_rgb(255, 255, 255));
  EXPECT_NEAR(white.x, 0.95047f, 1e-5f);
  EXPECT_NEAR(white.y, 1.0f, 1e-5f);
  EXPECT_NEAR(white.z, 1.08883f, 1e-5f);
}

// Oklab of sRGB white and primaries, from the published reference values.
TEST(ColorSpace, OklabMatchesPublishedValues) {
  const std::vector<TripleCase> cases = {
      {pack_rgb(255, 255, 255), 1.0f, 0.0f, 0.0f},
      {pack_rgb(255, 0, 0), 0.627955f, 0.224863f, 0.125846f},
      {pack_rgb(0, 255, 0), 0.866440f, -0.233888f, 0.179498f},
      {pack_rgb(0, 0, 255), 0.452014f, -0.032457f, -0.311528f},
  };
  for (const auto& c : cases) {
    const Oklab ok = rgb_to_oklab(c.rgb);
    EXPECT_NEAR(ok.l, c.x, 1e-4f) << std::hex << c.rgb;
    EXPECT_NEAR(ok.a, c.y, 1e-4f) << std::hex << c.rgb;
    EXPECT_NEAR(ok.b, c.z, 1e-4f) << std::hex << c.rgb;
  }
}

TEST(ColorSpace, YCbCrAndLuma) {
  const YCbCr white = rgb_to_ycbcr(pack_rgb(255, 255, 255));
  EXPECT_NEAR(white.y, 1.0f, 1e-6f);
  EXPECT_NEAR(white.cb, 0.0f, 1e-6f);
  EXPECT_NEAR(white.cr, 0.0f, 1e-6f);
  const YCbCr blue = rgb_to_ycbcr(pack_rgb(0, 0, 255));
  EXPECT_NEAR(blue.y, 0.114f, 1e-6f);
  // Cb is (B - Y) * 0.5643 and Cr is (R - Y) * 0.7132. For pure blue these are 0.886 * 0.5643 and
  // -0.114 * 0.7132.
  EXPECT_NEAR(blue.cb, 0.886f * 0.5643f, 1e-6f);
  EXPECT_NEAR(blue.cr, -0.114f * 0.7132f, 1e-6f);

  EXPECT_NEAR(luma(pack_rgb(255, 255, 255)), 255.0f, 1e-4f);
  // 0.587 * 255 = 149.685.
  EXPECT_NEAR(luma(pack_rgb(0, 255, 0)), 149.685f, 1e-4f);
  EXPECT_NEAR(pixel_luma(Rgbf{1.0f, 0.0f, 0.0f}), 0.299f, 1e-6f);
  // pixel_luma clamps its result to 0..1, so out-of-range inputs give exactly 1 or 0.
  EXPECT_EQ(pixel_luma(Rgbf{2.0f, 2.0f, 2.0f}), 1.0f);
  EXPECT_EQ(pixel_luma(Rgbf{-1.0f, 0.0f, 0.0f}), 0.0f);
}

TEST(ColorSpace, WeightedDistancesWeighEachChannel) {
  // The weights are 0.30, 0.59 and 0.11 on squared byte differences: 10^2 * 0.30 = 30, and a full
  // black-to-white step gives 65025 * 1.0.
  EXPECT_FLOAT_EQ(weighted_rgb_sq(pack_rgb(10, 0, 0), pack_rgb(0, 0, 0)), 30.0f);
  EXPECT_FLOAT_EQ(weighted_rgb_sq(pack_rgb(0, 0, 0), pack_rgb(0, 10, 0)), 59.0f);
  EXPECT_FLOAT_EQ(weighted_rgb_sq(pack_rgb(0, 0, 20), pack_rgb(0, 0, 10)), 11.0f);
  EXPECT_FLOAT_EQ(weighted_rgb_sq(pack_rgb(0, 0, 0), pack_rgb(255, 255, 255)), 65025.0f);
  // rgb_distance is the square root of the same weighted sum on 0..1 floats, so black to white is
  // 1.
  EXPECT_FLOAT_EQ(rgb_distance(Rgbf{1.0f, 1.0f, 1.0f}, Rgbf{0.0f, 0.0f, 0.0f}), 1.0f);
  EXPECT_FLOAT_EQ(rgb_distance(Rgbf{0.0f, 0.5f, 0.0f}, Rgbf{0.0f, 0.0f, 0.0f}), std::sqrt(0.59f * 0.25f));
}

struct HsvCase {
  Rgbf in;
  Hsv out;
};

TEST(ColorSpace, RgbToHsv) {
  // Hue is a fraction of a full turn in 0..1. Grey and black have saturation 0 and hue 0. In the
  // last case max - min is 0.000005, and saturation is that divided by 0.400005.
  const std::vector<HsvCase> cases = {
      {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}},
      {{0.0f, 1.0f, 0.0f}, {1.0f / 3.0f, 1.0f, 1.0f}},
      {{0.0f, 0.0f, 1.0f}, {2.0f / 3.0f, 1.0f, 1.0f}},
      {{1.0f, 0.0f, 1.0f}, {5.0f / 6.0f, 1.0f, 1.0f}},  // negative sector wraps past 1
      {{1.0f, 1.0f, 0.0f}, {1.0f / 6.0f, 1.0f, 1.0f}},  // red wins the max tie
      {{0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{0.5f, 0.25f, 0.25f}, {0.0f, 0.5f, 0.5f}},
      {{0.4f, 0.4f, 0.400005f}, {0.0f, 0.0000125f, 0.400005f}},  // d below 1e-5 keeps hue 0
  };
  for (const auto& c : cases) {
    const Hsv hsv = rgb_to_hsv(c.in);
    EXPECT_NEAR(hsv.h, c.out.h, 1e-6f) << c.in.r << "," << c.in.g << "," << c.in.b;
    EXPECT_NEAR(hsv.s, c.out.s, 1e-6f) << c.in.r << "," << c.in.g << "," << c.in.b;
    EXPECT_NEAR(hsv.v, c.out.v, 1e-6f) << c.in.r << "," << c.in.g << "," << c.in.b;
  }
}

}  // namespace
}  // namespace quib
