// JPEGs written with libjpeg decode to RGBA close to what was stored (JPEG is lossy, so within a
// tolerance), whatever their colour space or scan layout.

#include <gtest/gtest.h>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

struct JpegCase {
  const char* name;
  test::JpegKind kind;
};

// What a viewer should show for the stored image: grey replicated, CMYK inks (stored inverted, as
// Adobe writes them) multiplied out.
RgbaImage shown_colours(const RgbaImage& stored, test::JpegKind kind) {
  RgbaImage out = stored;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    std::uint8_t* p = &out.rgba[i];
    if (kind == test::JpegKind::Gray) {
      p[1] = p[2] = p[0];
    } else if (kind == test::JpegKind::AdobeCmyk) {
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * p[3] / 255);
    }
    p[3] = 255;
  }
  return out;
}

class JpegDecodeTest : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegDecodeTest, DecodesCloseToTheStoredImage) {
  const JpegCase& c = GetParam();
  // 37 x 29: not a multiple of the 8 x 8 blocks or the 16 x 16 chroma blocks.
  RgbaImage stored = test::smooth_image(37, 29, false);
  if (c.kind == test::JpegKind::AdobeCmyk) {
    // The fourth byte becomes the (inverted) black ink; keep it well away from zero.
    for (std::size_t i = 3; i < stored.rgba.size(); i += 4)
      stored.rgba[i] = static_cast<std::uint8_t>(200 + i % 50);
  }
  test::ScratchDir dir;
  const auto decoded = decode_image(dir.write("photo.jpg", test::encode_jpeg(stored, c.kind)));
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded.value().width, 37u);
  ASSERT_EQ(decoded.value().height, 29u);
  const auto diff = test::difference(decoded.value(), shown_colours(stored, c.kind));
  EXPECT_LE(diff.max, 24);
  EXPECT_LT(diff.mean, 3.0);
  for (std::size_t i = 3; i < decoded.value().rgba.size(); i += 4) ASSERT_EQ(decoded.value().rgba[i], 255);
}

const JpegCase kJpegCases[] = {
    {"gray", test::JpegKind::Gray},
    {"rgb", test::JpegKind::Rgb},
    {"progressive", test::JpegKind::Progressive},
    {"adobe_cmyk", test::JpegKind::AdobeCmyk},
};

INSTANTIATE_TEST_SUITE_P(ColorSpacesAndScans, JpegDecodeTest, ::testing::ValuesIn(kJpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDecode, GreyStaysGrey) {
  RgbaImage grey = test::smooth_image(16, 16, false);
  test::ScratchDir dir;
  const auto decoded = decode_image(dir.write("grey.JPEG", test::encode_jpeg(grey, test::JpegKind::Gray)));
  ASSERT_TRUE(decoded) << decoded.error();
  const auto& px = decoded.value().rgba;
  for (std::size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(px[i], px[i + 1]);
    ASSERT_EQ(px[i], px[i + 2]);
  }
}

// A progressive file may split its coefficients into hundreds of legal scans, and each scan makes
// the decoder pass over the whole image again; past a bound the file is refused.
TEST(JpegDecode, RefusesFilesWithTooManyScans) {
  test::ScratchDir dir;
  const auto within = decode_image(dir.write("within.jpg", test::encode_jpeg_with_scans(16, 16, 500)));
  EXPECT_TRUE(within) << within.error();
  const auto over = decode_image(dir.write("over.jpg", test::encode_jpeg_with_scans(16, 16, 501)));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Failed to open image: JPEG: more than 500 progressive scans");
}

}  // namespace
}  // namespace quib
