// WebPs written with libwebp's encoder decode to the stored RGBA: exactly when lossless, within a
// tolerance when lossy. Alpha survives both (lossy files keep it lossless by default).

#include <gtest/gtest.h>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

struct WebpCase {
  const char* name;
  bool lossless;
  bool alpha;
  int max_difference;
};

class WebpDecodeTest : public ::testing::TestWithParam<WebpCase> {};

TEST_P(WebpDecodeTest, DecodesCloseToTheStoredImage) {
  const WebpCase& c = GetParam();
  const RgbaImage stored = test::smooth_image(41, 23, c.alpha);
  test::ScratchDir dir;
  const auto decoded = decode_image(dir.write("picture.webp", test::encode_webp(stored, c.lossless)));
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded.value().width, stored.width);
  ASSERT_EQ(decoded.value().height, stored.height);
  const auto diff = test::difference(decoded.value(), stored);
  EXPECT_LE(diff.max, c.max_difference);
  if (!c.lossless) {
    EXPECT_LT(diff.mean, 4.0);
  }
  // Alpha is never approximated: lossless files and lossy files' alpha planes keep it exactly.
  for (std::size_t i = 3; i < stored.rgba.size(); i += 4)
    ASSERT_EQ(decoded.value().rgba[i], stored.rgba[i]) << i;
}

const WebpCase kWebpCases[] = {
    {"lossless_opaque", true, false, 0},
    {"lossless_alpha", true, true, 0},
    {"lossy_opaque", false, false, 40},
    {"lossy_alpha", false, true, 40},
};

INSTANTIATE_TEST_SUITE_P(Encodings, WebpDecodeTest, ::testing::ValuesIn(kWebpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An animation shows its first frame at its offset on a transparent canvas; where a blended frame
// is fully transparent the canvas stays transparent black.
TEST(WebpDecode, AnimationGivesTheFirstFrame) {
  constexpr std::uint32_t kCanvasW = 12, kCanvasH = 9;
  for (const bool blend : {true, false}) {
    SCOPED_TRACE(blend ? "blend" : "no blend");
    test::WebpFrame first{4, 2, test::smooth_image(5, 6, true, 3), blend};
    test::WebpFrame second{0, 0, test::smooth_image(kCanvasW, kCanvasH, false, 4), true};
    RgbaImage expected;
    expected.width = kCanvasW;
    expected.height = kCanvasH;
    expected.rgba.assign(expected.byte_count(), 0);
    for (std::uint32_t y = 0; y < first.image.height; ++y) {
      for (std::uint32_t x = 0; x < first.image.width; ++x) {
        const std::uint8_t* src = &first.image.rgba[(y * first.image.width + x) * 4];
        std::uint8_t* dst = &expected.rgba[((first.top + y) * kCanvasW + first.left + x) * 4];
        if (!blend || src[3] != 0) std::copy(src, src + 4, dst);
      }
    }
    test::ScratchDir dir;
    const auto decoded =
        decode_image(dir.write("anim.webp", test::encode_animated_webp(kCanvasW, kCanvasH, {first, second})));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value().width, kCanvasW);
    EXPECT_EQ(decoded.value().height, kCanvasH);
    EXPECT_EQ(decoded.value().rgba, expected.rgba);
  }
}

}  // namespace
}  // namespace quib
