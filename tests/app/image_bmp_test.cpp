// BMP files written byte by byte in every form the decoder reads, each with the pixels it must give.

#include <gtest/gtest.h>

#include <cmath>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

using test::Bytes;

// Little-endian: low byte first; put32 writes the low half first.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Describes one BMP; bmp_file derives the offsets and sizes from it.
struct BmpParts {
  std::uint32_t header_size = 40;  // 12 = OS/2 core header
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative = top-down
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  // Masks follow the 11 fixed fields; with a 40-byte header they lie beyond the declared header
  // size.
  std::vector<std::uint32_t> masks;  // inside headers of 52+ bytes, else right after the 40-byte one
  Bytes palette;                     // already in file form (BGR0, or BGR for the core header)
  Bytes pixels;
};

Bytes bmp_file(const BmpParts& p) {
  Bytes info;
  // Core header: 16-bit width and height, no compression, image size or palette count.
  if (p.header_size == 12) {
    put32(info, 12);
    put16(info, static_cast<std::uint32_t>(p.width));
    put16(info, static_cast<std::uint32_t>(p.height));
    put16(info, 1);
    put16(info, p.bits);
  } else {
    put32(info, p.header_size);
    put32(info, static_cast<std::uint32_t>(p.width));
    put32(info, static_cast<std::uint32_t>(p.height));
    put16(info, 1);
    put16(info, p.bits);
    put32(info, p.compression);
    put32(info, static_cast<std::uint32_t>(p.pixels.size()));
    put32(info, 2835);
    put32(info, 2835);
    // Entry count for 4-byte palette entries.
    put32(info, static_cast<std::uint32_t>(p.palette.size() / 4));
    put32(info, 0);
    for (std::uint32_t m : p.masks) put32(info, m);
    while (info.size() < p.header_size) info.push_back(0);  // colour space fields: unused
  }
  // E.g. 40-byte header with a 16-entry palette: 14 + 40 + 64 = 118.
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + p.palette.size());
  Bytes file{'B', 'M'};
  // The file size counts the pixel bytes too.
  put32(file, static_cast<std::uint32_t>(offset + p.pixels.size()));
  put32(file, 0);
  put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), p.palette.begin(), p.palette.end());
  file.insert(file.end(), p.pixels.begin(), p.pixels.end());
  return file;
}

struct BmpSample {
  Bytes file;
  RgbaImage expected;
};

// Zeroed, so pixels that run-length data skips stay transparent black.
RgbaImage blank(std::uint32_t w, std::uint32_t h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.rgba.assign(img.byte_count(), 0);
  return img;
}

// Row-major RGBA, y counted from the top.
std::uint8_t* pixel(RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  return &img.rgba[(std::size_t{y} * img.width + x) * 4];
}

// Image row of the n-th stored row.
std::uint32_t image_row(const BmpParts& p, std::uint32_t stored_row) {
  const std::uint32_t h = static_cast<std::uint32_t>(std::abs(p.height));
  // Bottom-up with height 4: stored row 0 is image row 3.
  return p.height < 0 ? stored_row : h - 1 - stored_row;
}

void pad_row(Bytes& pixels, std::size_t row_start) {
  while ((pixels.size() - row_start) % 4 != 0) pixels.push_back(0);
}

// Palette images: random indices, the palette in file form, rows padded to four bytes.
BmpSample indexed(std::uint32_t header_size, int bits, std::int32_t width, std::int32_t height) {
  BmpParts p;
  p.header_size = header_size;
  p.width = width;
  p.height = height;
  p.bits = static_cast<std::uint16_t>(bits);
  const std::uint32_t h = static_cast<std::uint32_t>(std::abs(height));
  // Palette entries are written as B, G, R, with a fourth zero byte except for the core header's
  // 3-byte entries.
  const unsigned colours = 1u << bits;
  // Seed from bits and width so cases differ but stay reproducible.
  test::Lcg rng(static_cast<std::uint32_t>(bits * 31 + width));
  std::vector<std::array<std::uint8_t, 3>> rgb(colours);
  for (auto& c : rgb) {
    c = {static_cast<std::uint8_t>(rng.next()), static_cast<std::uint8_t>(rng.next()),
         static_cast<std::uint8_t>(rng.next())};
    p.palette.insert(p.palette.end(), {c[2], c[1], c[0]});
    if (header_size != 12) p.palette.push_back(0);
  }
  RgbaImage expected = blank(static_cast<std::uint32_t>(width), h);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::size_t start = p.pixels.size();
    unsigned acc = 0, filled = 0;
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned index = rng.next() % colours;
      // The first pixel lands in the highest bits of its byte.
      acc = (acc << bits) | index;
      filled += static_cast<unsigned>(bits);
      if (filled == 8) {
        p.pixels.push_back(static_cast<std::uint8_t>(acc));
        acc = filled = 0;
      }
      std::uint8_t* px = pixel(expected, static_cast<std::uint32_t>(x), image_row(p, r));
      px[0] = rgb[index][0];
      px[1] = rgb[index][1];
      px[2] = rgb[index][2];
      px[3] = 255;
    }
    // A partial byte is left-aligned: 1-bit, width 11 leaves 3 bits, shifted up by 5.
    if (filled > 0) p.pixels.push_back(static_cast<std::uint8_t>(acc << (8 - filled)));
    pad_row(p.pixels, start);
  }
  return {bmp_file(p), expected};
}

// A channel of `bits` bits widened to 8 with rounding; the independent reference for bit fields.
std::uint8_t widen(std::uint32_t value, int bits) {
  return static_cast<std::uint8_t>(std::lround(value * 255.0 / ((1u << bits) - 1)));
}

struct FieldLayout {
  int shift, bits;  // bits == 0: channel absent
};

// Direct-colour images: random pixel words of 16 or 32 bits, channels as the layouts say.
BmpSample direct(BmpParts p, const std::array<FieldLayout, 4>& fields) {
  const std::uint32_t w = static_cast<std::uint32_t>(p.width);
  const std::uint32_t h = static_cast<std::uint32_t>(std::abs(p.height));
  RgbaImage expected = blank(w, h);
  test::Lcg rng(p.bits * 7u + p.header_size);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::size_t start = p.pixels.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t word = rng.next() ^ (rng.next() << 16);
      if (p.bits == 16) {
        put16(p.pixels, word & 0xFFFF);
      } else {
        put32(p.pixels, word);
      }
      std::uint8_t* px = pixel(expected, x, image_row(p, r));
      for (int c = 0; c < 4; ++c) {
        const FieldLayout f = fields[c];
        px[c] = f.bits == 0 ? (c == 3 ? 255 : 0) : widen((word >> f.shift) & ((1u << f.bits) - 1), f.bits);
      }
    }
    pad_row(p.pixels, start);
  }
  return {bmp_file(p), expected};
}

// Stored B, G, R; expected R, G, B, opaque.
BmpSample rgb24(std::uint32_t header_size, std::int32_t width, std::int32_t height) {
  BmpParts p;
  p.header_size = header_size;
  p.width = width;
  p.height = height;
  const std::uint32_t h = static_cast<std::uint32_t>(std::abs(height));
  RgbaImage expected = blank(static_cast<std::uint32_t>(width), h);
  test::Lcg rng(24);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::size_t start = p.pixels.size();
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t b = static_cast<std::uint8_t>(rng.next()), g = static_cast<std::uint8_t>(rng.next()),
                         red = static_cast<std::uint8_t>(rng.next());
      p.pixels.insert(p.pixels.end(), {b, g, red});
      std::uint8_t* px = pixel(expected, static_cast<std::uint32_t>(x), image_row(p, r));
      px[0] = red;
      px[1] = g;
      px[2] = b;
      px[3] = 255;
    }
    pad_row(p.pixels, start);
  }
  return {bmp_file(p), expected};
}

// Default 7x5: 7 pixels of 2 bytes give 14, padded to 16 per row.
BmpParts parts(std::uint32_t header_size, std::uint16_t bits, std::uint32_t compression,
               std::vector<std::uint32_t> masks, std::int32_t width = 7, std::int32_t height = 5) {
  BmpParts p;
  p.header_size = header_size;
  p.bits = bits;
  p.compression = compression;
  p.masks = std::move(masks);
  p.width = width;
  p.height = height;
  return p;
}

// Grey levels 0..15 as a 16-entry palette, so run-length indices are easy to read back.
Bytes grey_palette() {
  Bytes pal;
  for (std::uint8_t i = 0; i < 16; ++i)
    pal.insert(pal.end(), {std::uint8_t(i * 16), std::uint8_t(i * 16), std::uint8_t(i * 16), 0});
  return pal;
}

// Expected image of run-length data given as index rows, bottom row first; -1 = skipped pixel.
RgbaImage from_indices(const std::vector<std::vector<int>>& bottom_up) {
  const std::uint32_t h = static_cast<std::uint32_t>(bottom_up.size());
  RgbaImage img = blank(static_cast<std::uint32_t>(bottom_up[0].size()), h);
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const int i = bottom_up[r][x];
      if (i < 0) continue;  // stays transparent black
      std::uint8_t* px = pixel(img, x, h - 1 - r);
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(i * 16);
      px[3] = 255;
    }
  }
  return img;
}

BmpSample rle8() {
  BmpParts p = parts(40, 8, 1, {}, 6, 3);
  p.palette = grey_palette();
  p.pixels = {
      3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  // run of three 1s; literal 2 3 4 (padded); end of line
      2, 5, 0, 2, 2, 0, 2, 6, 0, 0,  // two 5s; skip two pixels; two 6s; end of line
      1, 7, 0, 0,                    // one 7; end of line leaves the rest unwritten
      0, 1,                          // end of bitmap
  };
  // The third row ends after one pixel, so its other five stay transparent.
  return {bmp_file(p), from_indices({{1, 1, 1, 2, 3, 4}, {5, 5, -1, -1, 6, 6}, {7, -1, -1, -1, -1, -1}})};
}

BmpSample rle4() {
  BmpParts p = parts(40, 4, 2, {}, 6, 3);
  p.palette = grey_palette();
  p.pixels = {
      5, 0x12, 0,    0,              // run alternating 1 and 2; end of line
      0, 5,    0x34, 0x56, 0x70, 0,  // literal 3 4 5 6 7 (three bytes, padded to four)
      0, 2,    0,    1,              // delta: same column, next row
      1, 0x90,                       // one 9
      0, 1,                          // end of bitmap
  };
  return {bmp_file(p), from_indices({{1, 2, 1, 2, 1, -1}, {3, 4, 5, 6, 7, -1}, {-1, -1, -1, -1, -1, 9}})};
}

struct BmpCase {
  const char* name;
  BmpSample (*make)();
};

// Header sizes 12, 40, 52, 56, 108 and 124, bottom-up and top-down.
const BmpCase kBmpCases[] = {
    {"pal1_bottom_up", [] { return indexed(40, 1, 11, 4); }},
    {"pal4_bottom_up", [] { return indexed(40, 4, 7, 3); }},
    {"pal8_bottom_up", [] { return indexed(40, 8, 5, 4); }},
    {"pal8_top_down", [] { return indexed(40, 8, 5, -4); }},
    {"pal8_core_header", [] { return indexed(12, 8, 6, 3); }},
    {"pal1_core_header", [] { return indexed(12, 1, 9, 2); }},
    {"rgb24_padded_rows", [] { return rgb24(40, 5, 3); }},
    {"rgb24_top_down", [] { return rgb24(40, 5, -3); }},
    {"rgb24_core_header", [] { return rgb24(12, 3, 2); }},
    {"rgb24_v5_header", [] { return rgb24(124, 5, 2); }},
    {"rgb16_default_555",
     [] {
       // Uncompressed 16-bit uses 5 bits per colour with red highest.
       return direct(parts(40, 16, 0, {}), {{{10, 5}, {5, 5}, {0, 5}, {0, 0}}});
     }},
    {"bitfields16_565",
     [] {
       return direct(parts(40, 16, 3, {0xF800, 0x07E0, 0x001F}), {{{11, 5}, {5, 6}, {0, 5}, {0, 0}}});
     }},
    {"bitfields16_argb4444_v4",
     [] {
       return direct(parts(108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}),
                     {{{8, 4}, {4, 4}, {0, 4}, {12, 4}}});
     }},
    {"rgb32_padding_byte_ignored",
     [] {
       return direct(parts(40, 32, 0, {}), {{{16, 8}, {8, 8}, {0, 8}, {0, 0}}});
     }},
    {"bitfields32_alpha_v5",
     [] {
       return direct(parts(124, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
                     {{{16, 8}, {8, 8}, {0, 8}, {24, 8}}});
     }},
    {"alphabitfields32_rgba_order",
     [] {
       // Compression 6 with red in the lowest byte, so channels come out in R, G, B, A order.
       return direct(parts(40, 32, 6, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}),
                     {{{0, 8}, {8, 8}, {16, 8}, {24, 8}}});
     }},
    {"alphabitfields32_v2_header_mask_after_it",
     [] {
       // A 52-byte header holds three masks; the alpha mask follows it.
       return direct(parts(52, 32, 6, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
                     {{{16, 8}, {8, 8}, {0, 8}, {24, 8}}});
     }},
    {"bitfields32_10bit_top_down",
     [] {
       // The 56-byte header holds four masks; alpha's zero mask leaves it absent, so pixels are
       // opaque.
       return direct(parts(56, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, 4, -3),
                     {{{20, 10}, {10, 10}, {0, 10}, {0, 0}}});
     }},
    {"rle8_runs_literals_delta_end_of_line", rle8},
    {"rle4_runs_literals_delta", rle4},
};

class BmpDecodeTest : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpDecodeTest, DecodesToExpectedRgba) {
  const BmpSample sample = GetParam().make();
  test::ScratchDir dir;
  // Goes through decode_image with a .bmp name; dimensions and the whole RGBA buffer must match.
  const auto decoded = decode_image(dir.write("image.bmp", sample.file));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().width, sample.expected.width);
  EXPECT_EQ(decoded.value().height, sample.expected.height);
  EXPECT_EQ(decoded.value().rgba, sample.expected.rgba);
}

INSTANTIATE_TEST_SUITE_P(Forms, BmpDecodeTest, ::testing::ValuesIn(kBmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quib
