// WebPs written with libwebp's encoder decode to the stored RGBA: exactly when lossless, within a
// tolerance when lossy. Alpha survives both (lossy files keep it lossless by default).

#include <gtest/gtest.h>

#include "image_test_fixtures.h"
#include "quibgui/app/image/image_decode.h"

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
  for (std::size_t i = 3; i < stored.rgba.size(); i += 4) ASSERT_EQ(decoded.value().rgba[i], stored.rgba[i]) << i;
}

const WebpCase kWebpCases[] = {
    {"lossless_opaque", true, false, 0},
    {"lossless_alpha", true, true, 0},
    {"lossy_opaque", false, false, 40},
    {"lossy_alpha", false, true, 40},
};

INSTANTIATE_TEST_SUITE_P(Encodings, WebpDecodeTest, ::testing::ValuesIn(kWebpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quib
