// The PNG row filters undone against a byte-by-byte reference written from the format's
// definition, for every filter type, pixel size and short row length, whole rows, in place and in
// pieces; and the row pass on two threads against one, in separate buffers and in the reader's
// shared layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_test_fixtures.h"
#include "quibapp/image/png_chunks.h"
#include "quibapp/image/png_filters.h"
#include "quibapp/image/png_filters_plain.h"
#include "quibapp/image/png_row_expander.h"
#include "quibapp/image/png_row_pass.h"

namespace quib {
namespace {

using test::Bytes;

Bytes reference_unfilter(int filter, const Bytes& in, const Bytes& prior, int pixel_bytes) {
  return plain::unfilter_png_row(filter, in, prior, pixel_bytes);
}

Bytes random_bytes(test::Lcg& rng, std::size_t size, std::uint8_t mask) {
  Bytes out(size);
  for (std::uint8_t& v : out) v = static_cast<std::uint8_t>(rng.next() & mask);
  return out;
}

TEST(PngUnfilter, EveryFilterPixelSizeAndShortRowMatchesTheReference) {
  test::Lcg rng(11);
  for (int pixel_bytes = 1; pixel_bytes <= 8; ++pixel_bytes) {
    for (std::size_t pixels = 1; pixels <= 67; ++pixels) {
      const std::size_t row_bytes = pixels * static_cast<std::size_t>(pixel_bytes);
      for (int filter = 0; filter <= 4; ++filter) {
        // Full-range bytes, and a narrow range whose many equal neighbours tie the predictors.
        for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{3}}) {
          SCOPED_TRACE("filter " + std::to_string(filter) + ", " + std::to_string(pixel_bytes) + " bytes x " +
                       std::to_string(pixels) + ", mask " + std::to_string(mask));
          const Bytes in = random_bytes(rng, row_bytes, mask);
          const Bytes prior = random_bytes(rng, row_bytes, mask);
          const Bytes expected = reference_unfilter(filter, in, prior, pixel_bytes);

          Bytes out(row_bytes, 0xEE);
          ASSERT_TRUE(unfilter_png_row(static_cast<std::uint8_t>(filter), in.data(), out.data(), prior.data(),
                                       row_bytes, pixel_bytes));
          EXPECT_EQ(out, expected);

          Bytes in_place = in;
          unfilter_png_row(static_cast<std::uint8_t>(filter), in_place.data(), in_place.data(), prior.data(),
                           row_bytes, pixel_bytes);
          EXPECT_EQ(in_place, expected) << "in place";

          // Pieces of random lengths, each taking its left pixel from the piece before.
          Bytes pieced(row_bytes, 0xEE);
          for (std::size_t begin = 0; begin < row_bytes;) {
            const std::size_t end =
                std::min(row_bytes, begin + (1 + rng.next() % 5) * static_cast<std::size_t>(pixel_bytes));
            unfilter_png_span(static_cast<std::uint8_t>(filter), in.data(), pieced.data(), prior.data(), begin, end,
                              pixel_bytes);
            begin = end;
          }
          EXPECT_EQ(pieced, expected) << "in pieces";
        }
      }
    }
  }
}

TEST(PngUnfilter, UnknownFilterTypesAreRefused) {
  const Bytes in(12, 1), prior(12, 2);
  Bytes out(12);
  for (int filter : {5, 6, 255}) {
    EXPECT_FALSE(unfilter_png_row(static_cast<std::uint8_t>(filter), in.data(), out.data(), prior.data(), 12, 3))
        << filter;
  }
}

struct PassCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t color_type;
};

// Odd sizes around the 512-pixel pieces: one row, one column, one pixel past a piece, many pieces.
const PassCase kPassCases[] = {
    {"rgb_1x1", 1, 1, kPngRgb},          {"rgb_1x9", 1, 9, kPngRgb},
    {"rgb_513x7", 513, 7, kPngRgb},      {"rgb_1031x5", 1031, 5, kPngRgb},
    {"rgba_513x6", 513, 6, kPngRgba},    {"rgba_3x40", 3, 40, kPngRgba},
    {"gray_1025x9", 1025, 9, kPngGray},  {"gray_alpha_517x8", 517, 8, kPngGrayAlpha},
    {"rgb_2047x4", 2047, 4, kPngRgb},
};

struct Inflated {
  PngLayout layout;
  Bytes filtered;
  Bytes expected;  // RGBA
};

// Random samples with a random filter byte per row, and the RGBA the rows must give.
Inflated random_image(const PassCase& c) {
  Inflated image;
  image.layout.header = PngHeader{c.width, c.height, 8, c.color_type, false};
  const auto pixel_bytes = image.layout.header.channels();
  const std::size_t row_bytes = image.layout.header.row_bytes();
  test::Lcg rng(c.width * 7 + c.height);
  Bytes prior(row_bytes, 0);
  const RowExpander expander(image.layout);
  for (std::uint32_t y = 0; y < c.height; ++y) {
    const int filter = static_cast<int>(rng.next() % 5);
    const Bytes in = random_bytes(rng, row_bytes, y % 3 == 0 ? 0xFF : 7);
    image.filtered.push_back(static_cast<std::uint8_t>(filter));
    image.filtered.insert(image.filtered.end(), in.begin(), in.end());
    prior = reference_unfilter(filter, in, prior, pixel_bytes);
    Bytes rgba(std::size_t{c.width} * 4);
    expander.expand(prior.data(), rgba.data(), c.width);
    image.expected.insert(image.expected.end(), rgba.begin(), rgba.end());
  }
  return image;
}

class PngRowPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(PngRowPass, OneAndTwoThreadsGiveTheSameImage) {
  const Inflated image = random_image(GetParam());
  const PngHeader& header = image.layout.header;
  const RowExpander expander(image.layout);
  const std::size_t image_bytes = std::size_t{header.width} * header.height * 4;
  for (int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const PngRows rows{image.filtered.data(), header.row_bytes(), header.channels(), header.width, header.height};
    Bytes rgba(image_bytes, 0xEE);
    ASSERT_TRUE(unfilter_and_expand_png_rows(rows, expander, rgba.data(), threads));
    EXPECT_EQ(rgba, image.expected) << "separate buffers";

    // The reader's layout: the filtered rows at the tail of the pixel buffer, one pixel row past
    // the image or the filtered rows, whichever is longer.
    Bytes shared(std::max(image_bytes, image.filtered.size()) + std::size_t{header.width} * 4, 0xEE);
    std::uint8_t* filtered = shared.data() + (shared.size() - image.filtered.size());
    std::copy(image.filtered.begin(), image.filtered.end(), filtered);
    const PngRows shared_rows{filtered, header.row_bytes(), header.channels(), header.width, header.height};
    ASSERT_TRUE(unfilter_and_expand_png_rows(shared_rows, expander, shared.data(), threads));
    EXPECT_EQ(Bytes(shared.begin(), shared.begin() + static_cast<std::ptrdiff_t>(image_bytes)), image.expected)
        << "shared buffer";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngRowPass, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngRowPass, UnknownFilterIsFoundInAnyRow) {
  Inflated image = random_image({"rgb", 5, 4, kPngRgb});
  const PngHeader& header = image.layout.header;
  const PngRows rows{image.filtered.data(), header.row_bytes(), header.channels(), header.width, header.height};
  EXPECT_FALSE(unknown_png_filter(rows).has_value());
  image.filtered[3 * rows.stride()] = 9;
  EXPECT_EQ(unknown_png_filter(rows), std::optional<std::uint8_t>(9));
}

}  // namespace
}  // namespace quib
