// PNGs of every colour type and bit depth, written with libpng, decode to the RGBA the samples
// stand for. The expected pixels are derived from the samples here, not by libpng.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

using test::Bytes;

// One parameter row: a colour type and bit depth, plus whether the file is Adam7 interlaced and
// whether it carries a tRNS chunk. The name becomes the test-name suffix.
struct PngCase {
  const char* name;
  int color_type;
  int bit_depth;
  bool interlaced = false;
  bool trns = false;
};

// Gives the samples per pixel for a colour type. Palette images store one index per pixel, which
// the default case returns.
int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    default: return 1;  // palette index
  }
}

// A sample of `depth` bits widened to 8: exact multiples for low depths, rounding for 16.
std::uint8_t to8(unsigned sample, int depth) {
  // At 16 bits, dividing by 257 maps 65535 to 255, and lround rounds to the nearest value. For
  // example, 129 gives 0.502 and so 1, while 128 gives 0.498 and so 0.
  if (depth == 16) return static_cast<std::uint8_t>(std::lround(sample / 257.0));
  // At 1, 2, 4 and 8 bits the divisor is 1, 3, 15 or 255, and each divides 255 exactly. So at
  // depth 2, sample 2 becomes 2*255/3 = 170 with no rounding.
  return static_cast<std::uint8_t>(sample * 255 / ((1u << depth) - 1));
}

// Packs samples of `depth` bits into PNG row bytes (most significant bits first, big-endian 16).
Bytes pack_row(const std::vector<unsigned>& samples, int depth) {
  Bytes row;
  if (depth == 16) {
    for (unsigned s : samples) {
      row.push_back(static_cast<std::uint8_t>(s >> 8));
      row.push_back(static_cast<std::uint8_t>(s & 0xFF));
    }
  } else if (depth == 8) {
    for (unsigned s : samples) row.push_back(static_cast<std::uint8_t>(s));
  } else {
    // Sub-byte rows are zero-filled and rounded up to whole bytes. For example, 13 one-bit samples
    // take 2 bytes, and the 3 padding bits stay zero.
    row.assign((samples.size() * depth + 7) / 8, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::size_t bit = i * depth;
      // The shift places sample i at its bit offset counted from the top of its byte. At depth 2,
      // i=3 sits at bit 6 and is shifted by 8-2-6=0, so it fills the low two bits of byte 0.
      // Samples never straddle bytes because the depth divides 8.
      row[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - depth - bit % 8));
    }
  }
  return row;
}

class PngDecodeTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDecodeTest, DecodesToExpectedRgba) {
  const PngCase& c = GetParam();
  constexpr std::uint32_t kW = 13, kH = 11;  // odd sizes: partial bytes and every interlace pass
  const int channels = channels_of(c.color_type);
  const unsigned max_sample = (1u << c.bit_depth) - 1;
  // The seed depends only on colour type and depth. Cases that differ just in interlacing or tRNS
  // therefore draw the same palette and samples.
  test::Lcg rng(static_cast<std::uint32_t>(c.color_type * 100 + c.bit_depth));

  test::PngSpec png_layout;
  png_layout.width = kW;
  png_layout.height = kH;
  png_layout.color_type = c.color_type;
  png_layout.bit_depth = c.bit_depth;
  png_layout.interlaced = c.interlaced;

  const bool palette = c.color_type == PNG_COLOR_TYPE_PALETTE;
  // Depths 1, 2 and 4 use every index (2, 4 and 16 entries), while depth 8 stops at 200 entries.
  const unsigned palette_size = palette ? std::min(max_sample + 1, 200u) : 0;
  for (unsigned i = 0; i < palette_size * 3; ++i)
    png_layout.palette.push_back(static_cast<std::uint8_t>(rng.next()));

  std::vector<std::vector<unsigned>> samples(kH);
  for (auto& row : samples) {
    for (std::uint32_t i = 0; i < kW * channels; ++i) {
      // Palette indices are taken modulo the palette size, so each one names an existing entry.
      // Other samples are masked to the depth, for example to 0..3 at depth 2, or to 16 bits from
      // the generator's 24.
      row.push_back(palette ? rng.next() % palette_size : rng.next() & max_sample);
    }
  }
  // Colour-key transparency: the key is the first pixel, which therefore occurs at least once.
  std::vector<unsigned> key(samples[0].begin(), samples[0].begin() + channels);
  Bytes palette_alpha;
  if (c.trns && palette) {
    // Shorter than the palette: later entries stay opaque.
    for (unsigned i = 0; i < palette_size / 2; ++i)
      palette_alpha.push_back(static_cast<std::uint8_t>(i * 37));
    png_layout.trns = palette_alpha;
  } else if (c.trns) {
    // Non-palette tRNS stores each channel of the key as a big-endian 16-bit value at any depth.
    // write_png_frame reads these back in byte pairs.
    for (unsigned k : key) {
      png_layout.trns.push_back(static_cast<std::uint8_t>(k >> 8));
      png_layout.trns.push_back(static_cast<std::uint8_t>(k & 0xFF));
    }
  }
  for (const auto& row : samples) png_layout.rows.push_back(pack_row(row, c.bit_depth));

  RgbaImage expected;
  expected.width = kW;
  expected.height = kH;
  for (const auto& row : samples) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      const unsigned* s = &row[x * channels];
      std::uint8_t rgba[4];
      if (palette) {
        for (int k = 0; k < 3; ++k) rgba[k] = png_layout.palette[s[0] * 3 + k];
        // Indices at or beyond the length of the alpha list stay opaque. For example,
        // palette2_trns has 4 entries and alphas {0, 37}, so index 0 is fully transparent and
        // indices 2 and 3 are 255.
        rgba[3] = s[0] < palette_alpha.size() ? palette_alpha[s[0]] : 255;
      } else {
        const bool color = channels >= 3;
        // Grey has one channel, so s[0] fills red, green and blue alike.
        for (int k = 0; k < 3; ++k) rgba[k] = to8(s[color ? k : 0], c.bit_depth);
        const bool has_alpha = channels == 2 || channels == 4;
        rgba[3] = has_alpha ? to8(s[channels - 1], c.bit_depth) : 255;
        // The key is matched on raw samples before widening, and only alpha changes: a keyed pixel
        // keeps its widened colour and gets alpha 0.
        if (c.trns && std::equal(key.begin(), key.end(), s)) rgba[3] = 0;
      }
      expected.rgba.insert(expected.rgba.end(), rgba, rgba + 4);
    }
  }

  test::ScratchDir dir;
  // The encoded bytes go through the scratch folder because decode_image is given a file path.
  const auto decoded = decode_image(dir.write("image.png", test::encode_png(png_layout)));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().width, kW);
  EXPECT_EQ(decoded.value().height, kH);
  EXPECT_EQ(decoded.value().rgba, expected.rgba);
}

constexpr int kGray = PNG_COLOR_TYPE_GRAY;
constexpr int kGrayAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
constexpr int kRgb = PNG_COLOR_TYPE_RGB;
constexpr int kRgba = PNG_COLOR_TYPE_RGBA;
constexpr int kPalette = PNG_COLOR_TYPE_PALETTE;

const PngCase kPngCases[] = {
    {"gray1", kGray, 1},
    {"gray2", kGray, 2},
    {"gray4", kGray, 4},
    {"gray8", kGray, 8},
    {"gray16", kGray, 16},
    {"gray2_trns", kGray, 2, false, true},
    {"gray8_trns", kGray, 8, false, true},
    {"gray16_trns", kGray, 16, false, true},
    {"gray_alpha8", kGrayAlpha, 8},
    {"gray_alpha16", kGrayAlpha, 16},
    {"rgb8", kRgb, 8},
    {"rgb16", kRgb, 16},
    {"rgb8_trns", kRgb, 8, false, true},
    {"rgb16_trns", kRgb, 16, false, true},
    {"rgba8", kRgba, 8},
    {"rgba16", kRgba, 16},
    {"palette1", kPalette, 1},
    {"palette2", kPalette, 2},
    {"palette4", kPalette, 4},
    {"palette8", kPalette, 8},
    {"palette8_trns", kPalette, 8, false, true},
    {"palette2_trns", kPalette, 2, false, true},
    {"interlaced_gray1", kGray, 1, true},
    {"interlaced_palette4_trns", kPalette, 4, true, true},
    {"interlaced_rgb8", kRgb, 8, true},
    {"interlaced_gray_alpha16", kGrayAlpha, 16, true},
    {"interlaced_rgba16", kRgba, 16, true},
};

// The lambda turns each case's name into the instantiated test's suffix, such as rgb16_trns.
INSTANTIATE_TEST_SUITE_P(ColorTypesAndDepths, PngDecodeTest, ::testing::ValuesIn(kPngCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 16-bit samples are rounded to the nearest 8-bit value, not truncated: 0x80FF is nearer 0x81 than
// 0x80. Checked over every 16-bit value against an independent formula.
TEST(PngDecode, SixteenBitSamplesRoundToNearest) {
  constexpr std::uint32_t kW = 256, kH = 256;
  test::PngSpec png_layout;
  png_layout.width = kW;
  png_layout.height = kH;
  png_layout.color_type = PNG_COLOR_TYPE_GRAY;
  png_layout.bit_depth = 16;
  for (std::uint32_t y = 0; y < kH; ++y) {
    std::vector<unsigned> row;
    // Sample y*256+x runs through 0..65535 exactly once, so pixel index v holds sample v.
    for (std::uint32_t x = 0; x < kW; ++x) row.push_back(y * kW + x);
    png_layout.rows.push_back(pack_row(row, 16));
  }
  test::ScratchDir dir;
  const auto decoded = decode_image(dir.write("ramp.png", test::encode_png(png_layout)));
  ASSERT_TRUE(decoded) << decoded.error();
  for (unsigned v = 0; v < 65536; ++v) {
    // Only the red byte is checked, since grey fills all three. (v*255+32767)/65535 rounds
    // v*255/65535 to the nearest integer: v=128 gives 65407/65535 = 0 and v=129 gives 1, matching
    // to8.
    ASSERT_EQ(decoded.value().rgba[v * 4], static_cast<std::uint8_t>((v * 255 + 32767) / 65535)) << v;
  }
}

}  // namespace
}  // namespace quib
