// Our PNG reader against libpng: PNG files assembled chunk by chunk here (every row filter, every
// 8-bit colour type, colour keys and palettes, image data cut into many chunks) decode to the same
// bytes through both; damaged files are refused with a reason before any pixel buffer exists.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/image/png_readers.h"

namespace quib {
namespace {

using test::Bytes;

// Writes the value most significant byte first, as PNG stores lengths, sizes and CRCs. For
// example, 300 becomes 00 00 01 2C.
void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Setting bad_crc corrupts only the checksum; the length, type and payload stay valid.
struct Chunk {
  std::string type;
  Bytes payload;
  bool bad_crc = false;
};

// Each chunk is written as its length, then type plus payload, then a CRC. The type string's bytes
// are copied exactly as given, so each type must be four characters.
Bytes assemble(const std::vector<Chunk>& chunks) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : chunks) {
    put_be32(out, static_cast<std::uint32_t>(c.payload.size()));
    Bytes typed(c.type.begin(), c.type.end());
    typed.insert(typed.end(), c.payload.begin(), c.payload.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The CRC covers the type and the payload, not the length; zlib's crc32 starts from 0.
    auto crc = static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    put_be32(out, c.bad_crc ? crc ^ 1u : crc);
  }
  return out;
}

// Builds the 13-byte IHDR payload: width, height, bit depth, colour type, compression method 0,
// filter method 0, and the interlace method.
Bytes ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t color_type, std::uint8_t depth = 8,
           std::uint8_t interlace = 0) {
  Bytes p;
  put_be32(p, width);
  put_be32(p, height);
  p.insert(p.end(), {depth, color_type, 0, 0, interlace});
  return p;
}

// Filters raw rows (each row_bytes long) with the given filter type per row.
Bytes filter_rows(const std::vector<Bytes>& rows, int pixel_bytes, const std::vector<std::uint8_t>& filters) {
  Bytes out;
  // The row above the first row counts as all zeros.
  Bytes prior(rows.empty() ? 0 : rows[0].size(), 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const Bytes& row = rows[y];
    // Rows cycle through the filter list. With five filters, rows 0..4 use each one once.
    const std::uint8_t filter = filters[y % filters.size()];
    out.push_back(filter);
    for (std::size_t i = 0; i < row.size(); ++i) {
      // a is the byte one pixel to the left, b is the byte above, and c is the byte above-left;
      // bytes before the first pixel count as 0.
      const int a = i >= static_cast<std::size_t>(pixel_bytes) ? row[i - pixel_bytes] : 0;
      const int b = prior[i];
      const int c = i >= static_cast<std::size_t>(pixel_bytes) ? prior[i - pixel_bytes] : 0;
      // The cast wraps the subtraction modulo 256; a decoder adds the same predictor back to
      // recover the row.
      out.push_back(static_cast<std::uint8_t>(row[i] - test::png_predictor(filter, a, b, c)));
    }
    // The predictors use the raw (unfiltered) neighbours, so the raw row becomes the prior row,
    // not the filtered one.
    prior = row;
  }
  return out;
}

Bytes zlib_compress(const Bytes& data, int level = 6) {
  // compressBound gives the worst case; the buffer is then cut down to the size compress2 reports.
  // EXPECT is used because ASSERT cannot return from a function that returns a value.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

// Image data cut into IDAT chunks of `piece` bytes (0: one chunk), an empty IDAT after every
// `empty_every` pieces (0: none).
std::vector<Chunk> idat_chunks(const Bytes& stream, std::size_t piece, int empty_every) {
  std::vector<Chunk> chunks;
  if (piece == 0) piece = stream.size();
  int count = 0;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t end = std::min(stream.size(), at + piece);
    chunks.push_back({"IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                    stream.begin() + static_cast<std::ptrdiff_t>(end))});
    // The count advances only when empty_every is positive. For rgb_empty_idats (piece 50, every
    // 1), an empty IDAT follows each 50-byte piece.
    if (empty_every > 0 && ++count % empty_every == 0) chunks.push_back({"IDAT", {}});
  }
  return chunks;
}

// Maps the colour type to samples per pixel at 8 bits: 2 is RGB, 4 is grey plus alpha, 6 is RGBA,
// and grey (0) and palette (3) use one sample each.
int channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// The entries in kSameCases fill these fields in order, and the defaults cover any they leave out.
struct SameCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t color_type;
  std::size_t idat_piece = 0;  // 0: one IDAT
  int empty_idat_every = 0;
  enum Extra { None, Key, PaletteAlpha, Ancillary } extra = None;
  int palette_entries = 256;  // palette images: indices run to 255, past a shorter palette
  std::uint8_t sample_mask = 0xFF;  // a small mask makes many equal neighbours: predictor ties
};

// Raw rows of random samples; for colour keys, the key (the first pixel) also recurs.
std::vector<Bytes> random_rows(const SameCase& c, test::Lcg& rng) {
  // The number of channels times the width gives the unfiltered bytes per row, without the filter
  // byte.
  const std::size_t row_bytes = std::size_t{c.width} * static_cast<std::size_t>(channels_of(c.color_type));
  std::vector<Bytes> rows(c.height, Bytes(row_bytes));
  for (Bytes& row : rows) {
    for (std::uint8_t& v : row) v = static_cast<std::uint8_t>(rng.next() & c.sample_mask);
  }
  const std::size_t pixel = static_cast<std::size_t>(channels_of(c.color_type));
  // Rows 0, 2, 4 and so on start with row 0's first pixel. This makes the colour key in Key cases
  // match pixels in several rows, not just one.
  for (std::uint32_t y = 0; y < c.height; y += 2) {
    std::copy(rows[0].begin(), rows[0].begin() + static_cast<std::ptrdiff_t>(pixel), rows[y].begin());
  }
  return rows;
}

Bytes build_png(const SameCase& c) {
  // The seed depends on the size and colour type, so each case gets different data that stays the
  // same from run to run.
  test::Lcg rng(c.width * 131 + c.height * 7 + c.color_type);
  const std::vector<Bytes> rows = random_rows(c, rng);
  // Every filter type, in an order that differs from case to case.
  std::vector<std::uint8_t> filters;
  // The starting filter shifts with the width. For example, width 37 gives the order 2, 3, 4, 0,
  // 1.
  for (int f = 0; f < 5; ++f) filters.push_back(static_cast<std::uint8_t>((f + c.width) % 5));
  const Bytes stream = zlib_compress(filter_rows(rows, channels_of(c.color_type), filters));

  std::vector<Chunk> chunks{{"IHDR", ihdr(c.width, c.height, c.color_type)}};
  if (c.extra == SameCase::Ancillary) {
    // Colour management is not done on either path: gamma, sRGB intent, chromaticities and an ICC
    // profile (here one libpng finds damaged and only warns about) leave the samples as stored.
    chunks.push_back({"gAMA", {0, 0, 0x3A, 0x98}});
    chunks.push_back({"cHRM", Bytes(32, 7)});
    chunks.push_back({"iCCP", {'p', 0, 0, 0x78, 0x9C, 1, 2, 3}});
    chunks.push_back({"sRGB", {0}});
    chunks.push_back({"tEXt", {'K', 'e', 'y', 0, 'v'}});
  }
  if (c.color_type == 3) {
    Bytes palette;
    // The palette has palette_entries * 3 random bytes. With fewer than 256 entries, the random
    // indices can point past its end.
    for (int i = 0; i < c.palette_entries * 3; ++i) palette.push_back(static_cast<std::uint8_t>(rng.next()));
    chunks.push_back({"PLTE", palette});
    if (c.extra == SameCase::PaletteAlpha) {
      Bytes alpha;
      // Only the first half of the entries get alpha values, which are i * 37 wrapped to a byte;
      // in PNG, entries without a tRNS value are opaque.
      for (int i = 0; i < c.palette_entries / 2; ++i) alpha.push_back(static_cast<std::uint8_t>(i * 37));
      chunks.push_back({"tRNS", alpha});
    }
  } else if (c.extra == SameCase::Key) {
    Bytes key;
    // Each channel's key is a 16-bit big-endian sample: a high byte of 0, then the first pixel's
    // sample. An RGB key is therefore 6 bytes and a grey key 2.
    for (int k = 0; k < channels_of(c.color_type); ++k) key.insert(key.end(), {0, rows[0][static_cast<std::size_t>(k)]});
    chunks.push_back({"tRNS", key});
  }
  // The IDAT chunks come after PLTE and tRNS, the order PNG requires.
  for (Chunk& chunk : idat_chunks(stream, c.idat_piece, c.empty_idat_every)) chunks.push_back(std::move(chunk));
  // An ancillary chunk after the image data must not disturb either reader.
  if (c.extra == SameCase::Ancillary) chunks.push_back({"tIME", {0x07, 0xE9, 1, 2, 3, 4, 5}});
  chunks.push_back({"IEND", {}});
  return assemble(chunks);
}

const SameCase kSameCases[] = {
    {"rgb_1x1", 1, 1, 2},
    {"rgb_1x9", 1, 9, 2},
    {"rgb_9x1", 9, 1, 2},
    {"rgb_odd_width", 37, 11, 2},
    {"rgb_many_idat", 61, 23, 2, 7},
    {"rgb_empty_idats", 29, 10, 2, 50, 1},
    {"rgb_key", 17, 12, 2, 0, 0, SameCase::Key},
    {"rgb_ancillary", 33, 8, 2, 0, 0, SameCase::Ancillary},
    {"rgba_1x1", 1, 1, 6},
    {"rgba_odd_width", 41, 13, 6, 100},
    {"rgba_ancillary", 20, 7, 6, 0, 0, SameCase::Ancillary},
    {"gray_odd_width", 43, 10, 0},
    {"gray_key", 19, 10, 0, 0, 0, SameCase::Key},
    {"gray_alpha", 23, 10, 4, 16, 2},
    {"palette_full", 25, 10, 3},
    {"palette_short_with_alpha", 27, 10, 3, 0, 0, SameCase::PaletteAlpha, 100},
    {"palette_one_entry", 11, 10, 3, 0, 0, SameCase::None, 1},
    {"rgb_wide", 300, 40, 2, 4096},
    {"rgb_ties", 50, 20, 2, 0, 0, SameCase::None, 256, 3},
    {"rgba_ties", 50, 20, 6, 0, 0, SameCase::None, 256, 3},
    {"gray_ties", 50, 20, 0, 0, 0, SameCase::None, 256, 1},
    // Over a mebibyte of filtered rows: two threads share the rows, and rows of over 512 pixels are
    // done in pieces.
    {"rgb_two_threads", 700, 520, 2, 65536},
    {"rgb_two_threads_ties", 701, 521, 2, 0, 0, SameCase::None, 256, 3},
    {"rgba_two_threads", 531, 500, 6},
    {"gray_alpha_two_threads", 1031, 520, 4, 0, 0, SameCase::None, 256, 3},
    {"gray_two_threads", 1030, 1031, 0, 0, 0, SameCase::Key},
    {"palette_two_threads", 1033, 1030, 3, 0, 0, SameCase::PaletteAlpha, 200},
};

class PngReadersAgree : public ::testing::TestWithParam<SameCase> {};

TEST_P(PngReadersAgree, SameBytesAsLibpng) {
  const Bytes file = build_png(GetParam());
  const auto ours = decode_png_ourselves(file);
  // A missing value means our reader declined the file. Every case here is meant to be read by our
  // reader itself.
  ASSERT_TRUE(ours.has_value()) << "our reader left the file to libpng";
  // The outer optional says our reader took the file; the inner result holds either the image or
  // its error.
  ASSERT_TRUE(*ours) << ours->error();
  const auto reference = decode_png_with_libpng(file);
  ASSERT_TRUE(reference) << reference.error();
  EXPECT_EQ(ours->value().width, reference.value().width);
  EXPECT_EQ(ours->value().height, reference.value().height);
  EXPECT_EQ(ours->value().rgba, reference.value().rgba);
}

INSTANTIATE_TEST_SUITE_P(Files, PngReadersAgree, ::testing::ValuesIn(kSameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid 12 x 6 RGB file's pieces, for damaging one at a time.
struct Pieces {
  // A row is 12 pixels times 3 bytes, 36 bytes; with its filter byte a filtered row is 37, the
  // figure the cases below step by.
  std::vector<Bytes> rows = std::vector<Bytes>(6, Bytes(36));
  Bytes filtered;
  Bytes stream;

  Pieces() {
    test::Lcg rng(3);
    for (Bytes& row : rows) {
      for (std::uint8_t& v : row) v = static_cast<std::uint8_t>(rng.next());
    }
    // Rows 0..4 use filters 0..4, and row 5 wraps back to filter 0.
    filtered = filter_rows(rows, 3, {0, 1, 2, 3, 4});
    stream = zlib_compress(filtered);
  }
  // After the IHDR come the given chunks, one IDAT and the trailing chunks. Passing {} as
  // after_data leaves out IEND.
  Bytes file(const Bytes& image_data, std::vector<Chunk> after_header = {}, std::vector<Chunk> after_data = {
                                                                                 {"IEND", {}}}) const {
    std::vector<Chunk> chunks{{"IHDR", ihdr(12, 6, 2)}};
    chunks.insert(chunks.end(), after_header.begin(), after_header.end());
    chunks.push_back({"IDAT", image_data});
    chunks.insert(chunks.end(), after_data.begin(), after_data.end());
    return assemble(chunks);
  }
};

Bytes with_filtered(Bytes filtered) {
  return zlib_compress(filtered);
}

struct DamagedCase {
  const char* name;
  // Each case's lambda captures nothing, so it converts to this function pointer.
  Bytes (*make)();
  std::string message;
  // libpng reads the file all the same (it only warns), and so does decode_image, which hands every
  // file our reader refuses to libpng rather than lose an image that opened before.
  bool libpng_reads = false;
};

const DamagedCase kDamaged[] = {
    {"bad_crc_image_data",
     [] {
       const Pieces p;
       // Only the IDAT chunk has a wrong CRC.
       return assemble({{"IHDR", ihdr(12, 6, 2)}, {"IDAT", p.stream, true}, {"IEND", {}}});
     },
     "PNG: IDAT: CRC error"},
    // libpng only warns about a damaged ancillary chunk; a damaged file is refused all the same.
    {"bad_crc_ancillary",
     [] {
       const Pieces p;
       return p.file(p.stream, {{"tEXt", {'a', 0, 'b'}, true}});
     },
     "PNG: tEXt: CRC error", true},
    {"truncated_image_data",
     [] {
       const Pieces p;
       Bytes b = p.file(p.stream);
       // Cutting 20 bytes removes the 12-byte IEND chunk and the last 8 bytes of the IDAT chunk,
       // including its CRC.
       b.resize(b.size() - 20);
       return b;
     },
     "PNG: the file ends early"},
    {"missing_iend",
     [] {
       const Pieces p;
       return p.file(p.stream, {}, {});
     },
     "PNG: the file ends without an IEND chunk", true},
    {"one_row_too_many",
     [] {
       const Pieces p;
       Bytes filtered = p.filtered;
       // 37 zero bytes add exactly one extra filtered row: filter type 0 followed by 36 zero
       // samples.
       filtered.insert(filtered.end(), 37, 0);
       return p.file(with_filtered(filtered));
     },
     "PNG: the image data is longer than the image size", true},
    {"one_byte_too_many",
     [] {
       const Pieces p;
       Bytes filtered = p.filtered;
       filtered.push_back(0);
       return p.file(with_filtered(filtered));
     },
     "PNG: the image data is longer than the image size", true},
    {"one_row_too_few",
     [] {
       const Pieces p;
       Bytes filtered = p.filtered;
       // Removing 37 bytes drops exactly the last filtered row.
       filtered.resize(filtered.size() - 37);
       return p.file(with_filtered(filtered));
     },
     "PNG: the image data is too short for the image size"},
    {"bytes_after_the_stream",
     [] {
       const Pieces p;
       Bytes data = p.stream;
       // These three bytes follow a zlib stream that is already complete.
       data.insert(data.end(), {1, 2, 3});
       return p.file(data);
     },
     "PNG: data follows the end of the compressed image data", true},
    {"bad_adler32",
     [] {
       const Pieces p;
       Bytes data = p.stream;
       // The zlib stream ends with its 4-byte Adler-32 checksum, so flipping the last byte
       // corrupts only the checksum.
       data.back() ^= 0x55;
       return p.file(data);
     },
     "PNG: the compressed image data is corrupt"},
    {"unknown_filter_type",
     [] {
       const Pieces p;
       Bytes filtered = p.filtered;
       // Offset 37 * 2 is the filter byte of the third row (row 2).
       filtered[37 * 2] = 5;
       return p.file(with_filtered(filtered));
     },
     "PNG: a row has an unknown filter type 5"},
    {"header_after_image_data",
     [] {
       const Pieces p;
       return p.file(p.stream, {}, {{"IHDR", ihdr(12, 6, 2)}, {"IEND", {}}});
     },
     "PNG: IHDR chunk after the image data", true},
    {"image_data_split",
     [] {
       const Pieces p;
       // The stream is split into its first 10 bytes and the rest, with a tEXt chunk placed
       // between the two IDAT chunks.
       const Bytes half1(p.stream.begin(), p.stream.begin() + 10), half2(p.stream.begin() + 10, p.stream.end());
       return p.file(half1, {}, {{"tEXt", {'a', 0, 'b'}}, {"IDAT", half2}, {"IEND", {}}});
     },
     "PNG: the image data is split by other chunks"},
    {"invalid_chunk_type",
     [] {
       const Pieces p;
       // The type contains a digit, and chunk type bytes must all be letters.
       return p.file(p.stream, {}, {{"t3Xt", {}}, {"IEND", {}}});
     },
     "PNG: a chunk has an invalid type", true},
    // 512 MiB of pixels declared, a few bytes of image data: refused before anything is allocated.
    {"huge_from_little_data",
     [] {
       const Pieces p;
       return assemble({{"IHDR", ihdr(16384, 8192, 6)}, {"IDAT", p.stream}, {"IEND", {}}});
     },
     "PNG: the image data is too short for the image size"},
    {"over_the_limit",
     [] {
       const Pieces p;
       // As RGBA this is 30000 * 30000 * 4 = 3.6e9 bytes, far beyond the limit, so the file is
       // refused from its header alone.
       return assemble({{"IHDR", ihdr(30000, 30000, 2)}, {"IDAT", p.stream}, {"IEND", {}}});
     },
     "the image is 30000x30000 pixels, more than the 512 MiB memory limit allows"},
};

class PngDamage : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(PngDamage, RefusedWithTheReason) {
  const DamagedCase& c = GetParam();
  const Bytes file = c.make();
  const auto ours = decode_png_ourselves(file);
  ASSERT_TRUE(ours.has_value()) << "our reader left the file to libpng";
  ASSERT_FALSE(*ours);
  EXPECT_EQ(ours->error(), c.message);

  test::ScratchDir dir;
  int heard = 0;
  // The listener counts how many times the image size is announced.
  const auto decoded = decode_image(dir.write("damaged.png", file), [&](std::uint32_t, std::uint32_t) { ++heard; });
  EXPECT_LE(heard, 1) << "the size is announced at most once, also when libpng reads the file after us";
  const auto by_libpng = decode_png_with_libpng(file);
  ASSERT_EQ(static_cast<bool>(by_libpng), c.libpng_reads) << (by_libpng ? "" : by_libpng.error());
  if (c.libpng_reads) {
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value().rgba, by_libpng.value().rgba);
  } else {
    ASSERT_FALSE(decoded);
    // When both readers fail, decode_image reports libpng's reason, not ours, after its own
    // prefix.
    EXPECT_EQ(decoded.error(), "Failed to open image: " + by_libpng.error());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngDamage, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage found in the chunks or before the inflate leaves the size listener unheard, so no pixel
// buffer was allocated for it.
TEST(PngDamage, RefusedBeforeTheSizeIsAnnounced) {
  for (const DamagedCase& c : kDamaged) {
    const std::string_view name = c.name;
    // These cases are classified by name: their damage only shows once the data is inflated, so
    // the size has already been announced by then.
    const bool found_after_inflating = name.starts_with("one_") || name == "bytes_after_the_stream" ||
                                       name == "bad_adler32" || name == "unknown_filter_type";
    if (found_after_inflating) continue;
    int heard = 0;
    const auto ours = decode_png_ourselves(c.make(), [&heard](std::uint32_t, std::uint32_t) { ++heard; });
    EXPECT_EQ(heard, 0) << c.name;
  }
}

struct LeftCase {
  const char* name;
  Bytes (*make)();
};

const LeftCase kLeftToLibpng[] = {
    {"sixteen_bit", [] { return assemble({{"IHDR", ihdr(4, 4, 2, 16)}, {"IEND", {}}}); }},
    {"interlaced", [] { return assemble({{"IHDR", ihdr(4, 4, 2, 8, 1)}, {"IEND", {}}}); }},
    {"low_bit_depth", [] { return assemble({{"IHDR", ihdr(4, 4, 0, 4)}, {"IEND", {}}}); }},
    {"key_past_8_bits",
     [] {
       const Pieces p;
       // An RGB colour key of 6 bytes whose red sample is 0x0100, which does not fit in 8 bits.
       return p.file(p.stream, {{"tRNS", {1, 0, 0, 0, 0, 0}}});
     }},
    {"palette_in_rgb",
     [] {
       const Pieces p;
       // A PLTE chunk in an RGB image is allowed by PNG, but our reader still leaves such a file
       // to libpng.
       return p.file(p.stream, {{"PLTE", {1, 2, 3}}});
     }},
    {"unknown_critical_chunk",
     [] {
       const Pieces p;
       // A capital first letter marks a chunk as critical, and this type is unknown to the reader.
       return p.file(p.stream, {{"ABCD", {}}});
     }},
    {"small_window",
     [] {
       const Pieces p;
       z_stream z{};
       // windowBits 9 gives the 512-byte window; 1024 output bytes hold the deflated 222 bytes of
       // filtered rows (6 rows x 37).
       deflateInit2(&z, 6, Z_DEFLATED, 9, 8, Z_DEFAULT_STRATEGY);  // 512-byte window
       Bytes out(1024);
       Bytes in = p.filtered;
       z.next_in = in.data();
       z.avail_in = static_cast<uInt>(in.size());
       z.next_out = out.data();
       z.avail_out = static_cast<uInt>(out.size());
       deflate(&z, Z_FINISH);
       // total_out is the compressed length after Z_FINISH, so the buffer is cut to exactly the
       // stream.
       out.resize(z.total_out);
       deflateEnd(&z);
       return p.file(out);
     }},
};

class PngLeftToLibpng : public ::testing::TestWithParam<LeftCase> {};

TEST_P(PngLeftToLibpng, OurReaderStandsAside) {
  EXPECT_FALSE(decode_png_ourselves(GetParam().make()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Files, PngLeftToLibpng, ::testing::ValuesIn(kLeftToLibpng),
                         [](const auto& info) { return std::string(info.param.name); });

// The one case left to libpng that decodes: the pixels still come out, through libpng.
TEST(PngLeftToLibpng, SmallWindowStillDecodes) {
  // This relies on small_window being the last entry in kLeftToLibpng.
  const LeftCase& small = kLeftToLibpng[std::size(kLeftToLibpng) - 1];
  const Pieces p;
  test::ScratchDir dir;
  const auto decoded = decode_image(dir.write("small.png", small.make()));
  ASSERT_TRUE(decoded) << decoded.error();
  Bytes expected;
  // The expected result is the raw RGB rows, each pixel given an alpha of 255.
  for (const Bytes& row : p.rows) {
    for (std::size_t i = 0; i < row.size(); i += 3) expected.insert(expected.end(), {row[i], row[i + 1], row[i + 2], 255});
  }
  EXPECT_EQ(Bytes(decoded.value().rgba.begin(), decoded.value().rgba.end()), expected);
}

}  // namespace
}  // namespace quib
