// Files that cannot be decoded give the status-line message, never a crash or a huge allocation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string_view>
#include <utility>
#include <vector>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/image/image_decoders.h"
#include "quibapp/image/image_messages.h"

namespace quib {
namespace {

using test::Bytes;

// Expected error for each 30000x30000 claim (PNG, JPEG, GIF, BMP); HearsNothingOfASizeOverTheLimit
// picks out the over-limit cases by the phrase "memory limit allows" in these messages.
constexpr const char* kOverLimit =
    "Failed to open image: the image is 30000x30000 pixels, more than the 512 MiB memory limit allows";

// 24x16 source for the JPEG and WebP encoders, the same size as small_png and small_gif.
RgbaImage small_image() {
  return test::smooth_image(24, 16, false);
}
// Each RGB row holds 72 bytes with value x * 5 + y * 11 cut to 8 bits, e.g. row 1, byte 2 is 21;
// png_claiming relies on IHDR following the 8-byte signature and 4-byte length.
Bytes small_png() {
  test::PngSpec png_layout;
  png_layout.width = 24;
  png_layout.height = 16;
  png_layout.color_type = 2;  // RGB
  for (std::uint32_t y = 0; y < png_layout.height; ++y) {
    Bytes row;
    for (std::uint32_t x = 0; x < png_layout.width * 3; ++x)
      row.push_back(static_cast<std::uint8_t>(x * 5 + y * 11));
    png_layout.rows.push_back(row);
  }
  return test::encode_png(png_layout);
}
Bytes small_jpeg() {
  return test::encode_jpeg(small_image(), test::JpegKind::Rgb);
}
Bytes small_webp() {
  return test::encode_webp(small_image(), false);
}
Bytes small_gif() {
  test::GifFrame f;
  f.width = 24;
  f.height = 16;
  // Indices alternate 0 and 1, so pixels alternate between the two palette entries below.
  for (int i = 0; i < 24 * 16; ++i) f.indices.push_back(static_cast<std::uint8_t>(i % 2));
  return test::encode_gif(24, 16, {0, 0, 0, 255, 255, 255}, {f});
}
// A 40-byte-header BMP with pixel data right after the header (and the palette, if any).
Bytes bmp_header(std::int32_t width, std::int32_t height, std::uint16_t bits = 24,
                 std::uint32_t compression = 0, std::uint32_t palette_entries = 0) {
  // 14-byte file header plus 40-byte info header make the 54 bytes before the palette; the file
  // size field covers the headers and palette but not the final pixel byte.
  Bytes b{'B', 'M'};
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // E.g. 16 palette entries: 54 + 64 = 118.
  const std::uint32_t offset = 54 + palette_entries * 4;
  put32(offset);  // file size: the headers alone
  put32(0);
  put32(offset);
  put32(40);
  // Casting keeps a negative (top-down) height in two's complement, as bmp_over_limit's -30000
  // needs.
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  // Written little-endian, so the 16-bit planes field (1) comes first and bits per pixel second.
  put32(1u | (std::uint32_t{bits} << 16));  // planes, bits per pixel
  put32(compression);
  // The last five 32-bit fields of the 40-byte header are left at zero.
  for (int i = 0; i < 5; ++i) put32(0);
  // Grey ramp: i * 0x010101 sets the three colour bytes to i and the fourth to zero.
  for (std::uint32_t i = 0; i < palette_entries; ++i) put32(i * 0x010101u);
  // One byte is far short of the pixel rows, which is why bmp_at_limit ends in "the file ends
  // early".
  b.push_back(0);  // one byte of pixel data
  return b;
}
// Replaces the placeholder byte with 4x4x3 = 48 bytes of 0x80; 12 bytes per row is already a
// multiple of 4, so no row padding is needed.
Bytes small_bmp() {
  Bytes b = bmp_header(4, 4);
  b.pop_back();
  b.resize(b.size() + 4 * 4 * 3, 0x80);
  return b;
}

// Keeps the first two thirds, rounded down, e.g. 300 bytes become 200.
Bytes truncated(Bytes b) {
  b.resize(b.size() * 2 / 3);
  return b;
}
// Overwrites in place without growing: at + with.size() must not pass the end.
Bytes patched(Bytes b, std::size_t at, const Bytes& with) {
  std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}
// Returns the first match; throwing makes a fixture whose layout moved fail loudly instead of
// patching the wrong offset.
std::size_t find(const Bytes& b, const Bytes& needle) {
  const auto it = std::search(b.begin(), b.end(), needle.begin(), needle.end());
  if (it == b.end()) throw std::runtime_error("marker not found in test file");
  return static_cast<std::size_t>(it - b.begin());
}
// Big-endian, as JPEG stores sizes; le16 below is the GIF order.
Bytes be16(unsigned v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes le16(unsigned v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

// small_png with its IHDR (CRC kept valid) claiming another size and colour type.
Bytes png_claiming(std::uint32_t width, std::uint32_t height, std::uint8_t color_type) {
  // PNG chunk CRCs cover type and data, so the IHDR type and data are patched in a copy and the
  // CRC recomputed over it.
  Bytes b = small_png();
  // Bytes 12..28: the 4-byte type followed by 13 data bytes.
  Bytes ihdr(b.begin() + 12, b.begin() + 29);  // type and data
  const auto put_be32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) ihdr[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // Within the copy, index 4 is the width, 8 the height and 13 the colour type; the bit depth at
  // 12 stays as encoded.
  put_be32(4, width);
  put_be32(8, height);
  ihdr[13] = color_type;
  const auto crc = static_cast<std::uint32_t>(crc32(0, ihdr.data(), static_cast<uInt>(ihdr.size())));
  b = patched(b, 12, ihdr);
  // The CRC follows the data at offset 29, big-endian.
  return patched(b, 29,
                 {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                  static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
}
// 30000 x 30000 RGBA pixels: 3.4 GB decoded.
Bytes huge_png() {
  // Colour type 6 is RGBA, four bytes per pixel.
  return png_claiming(30000, 30000, 6);
}
// 24 x 3,000,000 RGB pixels (288 MB decoded, within the limit) from a few hundred bytes of image data.
Bytes png_short_of_image_data() {
  // 24 x 4 x 3,000,000 = 288,000,000 output bytes, under 512 MiB, while the encoded data holds
  // only 16 rows.
  return png_claiming(24, 3000000, 2);
}
// The same, cut inside its image data chunk, whose length field promises 2 GB: the promise is no
// image data, so the rows still cannot be filled.
Bytes png_cut_in_image_data_of_huge_length() {
  Bytes b = png_short_of_image_data();
  // The chunk length field is the 4 bytes before the type; 0x7FFFFFFF claims about 2 GB.
  const std::size_t idat = find(b, {'I', 'D', 'A', 'T'});
  b = patched(b, idat - 4, {0x7F, 0xFF, 0xFF, 0xFF});
  // Keeps the type plus 5 data bytes, so the file ends far inside the claimed chunk.
  b.resize(idat + 4 + 5);
  return b;
}
// The entropy-coded data of the scan cut after a few bytes and the file closed with EOI.
Bytes jpeg_scan_cut_by_marker() {
  Bytes b = small_jpeg();
  const std::size_t sos = find(b, {0xFF, 0xDA});
  // The big-endian SOS length counts its own two bytes, so sos + 2 + length is the first byte of
  // entropy-coded data.
  const std::size_t data = sos + 2 + ((std::size_t{b[sos + 2]} << 8) | b[sos + 3]);
  // Eight bytes of scan data survive before the EOI marker is appended.
  b.resize(data + 8);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}
// SOF0: marker, length, precision, then height and width.
Bytes huge_jpeg() {
  // Height sits at sof + 5 and width at sof + 7, both big-endian.
  Bytes b = small_jpeg();
  const std::size_t sof = find(b, {0xFF, 0xC0});
  b = patched(b, sof + 5, be16(30000));
  return patched(b, sof + 7, be16(30000));
}
Bytes huge_gif() {
  // The logical screen width and height follow the 6-byte signature, little-endian; the frame
  // itself stays 24x16.
  return patched(patched(small_gif(), 6, le16(30000)), 8, le16(30000));
}
// A lossless bitstream header: 14 bits of width - 1 and of height - 1, 16384 x 16384 at most (1 GiB).
Bytes huge_webp() {
  // 28 bytes in all: the RIFF size 20 counts from "WEBP" on (4 + 8 + 8) and the chunk size 8
  // covers one byte, the 4-byte header word and 3 zeros.
  Bytes b = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 8, 0, 0, 0, 0x2F};
  // 16383 is the largest 14-bit value; 16384 x 16384 x 4 bytes is 1 GiB. The bits above 28 stay
  // zero.
  const std::uint32_t bits = 16383u | (16383u << 14);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  b.insert(b.end(), {0, 0, 0});
  return b;
}

// The extension of file_name, not the content, picks the decoder, as the *_named_* cases show;
// message is compared exactly.
struct BadFile {
  const char* name;
  const char* file_name;
  Bytes (*make)();
  std::string message;
};

// Names become test names and must be unique identifiers; HearsNothingOfASizeOverTheLimit also
// walks this table.
const BadFile kBadFiles[] = {
    {"empty_png", "empty.png", [] { return Bytes{}; }, "Failed to open image: the file is empty"},
    {"empty_bmp", "empty.bmp", [] { return Bytes{}; }, "Failed to open image: the file is empty"},
    {"truncated_png", "cut.png", [] { return truncated(small_png()); },
     "Failed to open image: PNG: the file ends early"},
    {"truncated_jpeg", "cut.jpg", [] { return truncated(small_jpeg()); },
     "Failed to open image: JPEG: Premature end of JPEG file"},
    {"truncated_gif", "cut.gif", [] { return truncated(small_gif()); },
     "Failed to open image: GIF: the file ends early"},
    {"truncated_webp", "cut.webp", [] { return truncated(small_webp()); },
     "Failed to open image: WebP: the file ends early"},
    {"truncated_bmp", "cut.bmp", [] { return truncated(small_bmp()); },
     "Failed to open image: BMP: the file ends early"},
    {"png_bad_crc", "crc.png", [] { return patched(small_png(), 20, {0xFF}); },
     "Failed to open image: PNG: IHDR: CRC error"},
    {"jpeg_bad_precision", "junk.jpg",
     [] {
       // small_jpeg is called twice, so this relies on it giving the same bytes each time; sof + 4
       // is the precision byte.
       return patched(small_jpeg(), find(small_jpeg(), {0xFF, 0xC0}) + 4, {17});
     },
     "Failed to open image: JPEG: Unsupported JPEG data precision 17"},
    {"gif_bad_signature", "sig.gif",
     [] {
       // Overwrites the "GIF" signature bytes.
       return patched(small_gif(), 0, {'X', 'X', 'X'});
     },
     "Failed to open image: GIF: Data is not in GIF format"},
    {"webp_bad_chunk", "junk.webp", [] { return patched(small_webp(), 12, Bytes(12, 0x55)); },
     "Failed to open image: WebP: corrupt data"},
    {"bmp_unknown_header", "head.bmp", [] { return patched(small_bmp(), 14, {99}); },
     "Failed to open image: BMP: unsupported header size 99"},
    {"bmp_zero_width", "zero.bmp", [] { return bmp_header(0, 5); },
     "Failed to open image: BMP: the image has no pixels (0x5)"},
    {"png_over_limit", "huge.png", huge_png, kOverLimit},
    {"png_image_data_too_short", "short.png", png_short_of_image_data,
     "Failed to open image: PNG: the image data is too short for the image size"},
    {"png_cut_in_image_data_of_huge_length", "cut_idat.png", png_cut_in_image_data_of_huge_length,
     "Failed to open image: PNG: the image data is too short for the image size"},
    {"jpeg_scan_cut_by_marker", "cut_scan.jpg", jpeg_scan_cut_by_marker,
     "Failed to open image: JPEG: Corrupt JPEG data: premature end of data segment"},
    {"jpeg_over_limit", "huge.jpeg", huge_jpeg, kOverLimit},
    {"gif_over_limit", "huge.gif", huge_gif, kOverLimit},
    {"bmp_over_limit", "huge.bmp", [] { return bmp_header(30000, -30000); }, kOverLimit},
    {"webp_over_limit", "huge.webp", huge_webp,
     "Failed to open image: the image is 16384x16384 pixels, more than the 512 MiB memory limit allows"},
    // Exactly 512 MiB is allowed: the header passes the limit and the missing pixels are noticed
    // before any buffer is allocated. One more row is refused.
    {"bmp_at_limit", "limit.bmp", [] { return bmp_header(16384, 8192); },
     "Failed to open image: BMP: the file ends early"},
    {"bmp_one_row_over_limit", "over.bmp", [] { return bmp_header(16384, 8193); },
     "Failed to open image: the image is 16384x8193 pixels, more than the 512 MiB memory limit allows"},
    {"png_named_jpg", "png.jpg", small_png,
     "Failed to open image: JPEG: Not a JPEG file: starts with 0x89 0x50"},
    {"jpeg_named_png", "jpeg.png", small_jpeg, "Failed to open image: PNG: not a PNG file"},
    {"bmp_named_gif", "bmp.gif", small_bmp, "Failed to open image: GIF: Data is not in GIF format"},
    {"gif_named_webp", "gif.webp", small_gif, "Failed to open image: WebP: corrupt data"},
    {"png_named_bmp", "png.bmp", small_png, "Failed to open image: BMP: not a BMP file"},
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

// Each case writes its bytes under file_name in a scratch directory and must fail through
// decode_image with the exact message.
TEST_P(BadFileTest, GivesTheFailureMessage) {
  const BadFile& c = GetParam();
  test::ScratchDir dir;
  const auto decoded = decode_image(dir.write(c.file_name, c.make()));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), c.message);
}

// gtest requires test names of letters, digits and underscores, which each name field keeps.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadPath, MissingFile) {
  test::ScratchDir dir;
  // Nothing is created at this path.
  const auto decoded = decode_image(dir.path() / "absent.png");
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Failed to open image: No such file or directory");
}

TEST(BadPath, Folder) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "folder.png");
  const auto decoded = decode_image(dir.path() / "folder.png");
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Failed to open image: the path is a folder, not a file");
}

// Pipes and devices are refused once opened: neither a writer that never comes nor an endless
// device can hold the caller.
TEST(BadPath, PipesAndDevicesAreNotRead) {
  test::ScratchDir dir;
  // Opening a FIFO for reading blocks until a writer appears, so the decoder must refuse it
  // without reading.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  // A symlink gives the endless character device an image extension.
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.bmp");
  for (const char* name : {"pipe.png", "zero.bmp"}) {
    const auto decoded = decode_image(dir.path() / name);
    ASSERT_FALSE(decoded) << name;
    EXPECT_EQ(decoded.error(), "Failed to open image: not a regular file") << name;
  }
}

// A file over the limit is refused from its size alone (the sparse test file takes no disk space).
TEST(BadPath, FileLargerThanTheLimit) {
  test::ScratchDir dir;
  const auto path = dir.write("vast.bmp", small_bmp());
  // Extending past the limit by one byte makes the size check fire.
  std::filesystem::resize_file(path, kImageAllocationLimit + 1);
  const auto decoded = decode_image(path);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Failed to open image: the file is larger than the 512 MiB memory limit");
}

// The .tiff extension is refused both by the path check and by decode_image, whatever the content.
TEST(BadPath, UnsupportedExtensionIsNotDecoded) {
  test::ScratchDir dir;
  const auto path = dir.write("photo.tiff", small_png());
  EXPECT_FALSE(is_supported_image_path(path));
  const auto decoded = decode_image(path);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Failed to open image: the file extension names no supported image format");
  // The message starts with the caller's word and names only the file, not the full path.
  EXPECT_EQ(unsupported_image_message("Dropped", path), "Dropped: unsupported image type for photo.tiff");
}

// Damaged data of every format either decodes to a complete buffer or gives a reason; run under the
// sanitizers this also shows that no decoder reads or writes out of bounds.
struct Sample {
  // Decoders are called directly here, bypassing the extension-based choice decode_image makes.
  const char* name;
  Result<RgbaImage> (*decode)(ImageBytes, const ImageSizeListener&);
  Bytes (*make)();
};
const Sample kSamples[] = {
    {"png", decode_png, small_png},
    {"jpeg", decode_jpeg, small_jpeg},
    {"gif", decode_gif, small_gif},
    {"webp", decode_webp, small_webp},
    {"bmp", decode_bmp, small_bmp},
    {"animated_webp", decode_webp,
     [] {
       // An 8x6 canvas with a 4x3 frame placed at (2, 2) and then a full-canvas frame.
       return test::encode_animated_webp(
           8, 6,
           {{2, 2, test::smooth_image(4, 3, true), true}, {0, 0, test::smooth_image(8, 6, false), false}});
     }},
};

// Success must give nonzero dimensions and a buffer exactly byte_count() long; failure must carry
// a nonempty reason.
void expect_sound(const Result<RgbaImage>& result) {
  if (result) {
    const RgbaImage& image = result.value();
    EXPECT_GT(image.width, 0u);
    EXPECT_GT(image.height, 0u);
    EXPECT_EQ(image.rgba.size(), image.byte_count());
  } else {
    EXPECT_FALSE(result.error().empty());
  }
}

TEST(DamagedData, EveryPrefixIsHandled) {
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const Bytes full = sample.make();
    // About 300 prefixes per sample, e.g. a 900-byte file steps by 4: 0, 4, ..., 896; the empty
    // prefix is included, the full file is not.
    for (std::size_t length = 0; length < full.size(); length += 1 + full.size() / 300) {
      expect_sound(sample.decode(ImageBytes(full.data(), length), {}));
    }
  }
}

TEST(DamagedData, RandomByteDamageIsHandled) {
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const Bytes full = sample.make();
    // Fixed seed, reset per sample, so any failure repeats exactly.
    test::Lcg rng(7);
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = full;
      // One to four damaged bytes per round; XOR with 1..255 always changes the byte it hits.
      const int flips = 1 + static_cast<int>(rng.next() % 4);
      for (int i = 0; i < flips; ++i)
        damaged[rng.next() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng.next() % 255);
      expect_sound(sample.decode(damaged, {}));
    }
  }
}

using HeardSizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
// The listener keeps a reference to heard, which must outlive it.
ImageSizeListener recorder(HeardSizes& heard) {
  return [&heard](std::uint32_t width, std::uint32_t height) { heard.emplace_back(width, height); };
}

TEST(SizeListener, HearsTheDecodedSizeOnce) {
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    HeardSizes heard;
    const auto decoded = sample.decode(sample.make(), recorder(heard));
    ASSERT_TRUE(decoded) << decoded.error();
    // The listener must be called exactly once, with the size the decoder returns.
    EXPECT_EQ(heard, (HeardSizes{{decoded.value().width, decoded.value().height}}));
  }
}

TEST(SizeListener, HearsNothingOfASizeOverTheLimit) {
  test::ScratchDir dir;
  int over_limit_files = 0;
  for (const BadFile& c : kBadFiles) {
    if (std::string_view(c.message).find("memory limit allows") == std::string_view::npos) continue;
    // Six cases: one per format plus bmp_one_row_over_limit; the check below keeps the filter from
    // silently matching fewer.
    ++over_limit_files;
    HeardSizes heard;
    EXPECT_FALSE(decode_image(dir.write(c.file_name, c.make()), recorder(heard)));
    // A size over the limit must be refused before the listener hears it.
    EXPECT_TRUE(heard.empty()) << c.name;
  }
  EXPECT_EQ(over_limit_files, 6) << "one over-limit file per format, and one row over for BMP";
}

// Random run-length streams: runs, literals, deltas and line ends in any order and length.
TEST(DamagedData, RandomRunLengthStreamsAreHandled) {
  test::Lcg rng(11);
  // 8 bits per pixel with compression 1 and 4 bits with compression 2, each with a full 1 << bits
  // palette.
  for (const auto& [bits, compression] : {std::pair<std::uint16_t, std::uint32_t>{8, 1}, {4, 2}}) {
    for (int round = 0; round < 300; ++round) {
      // Odd rounds are bottom-up, even rounds top-down; pop_back drops the placeholder pixel byte.
      Bytes file = bmp_header(13, round % 2 ? 9 : -9, bits, compression, 1u << bits);
      file.pop_back();
      // 0 to 199 bytes, so an empty pixel stream is also tried.
      const std::size_t length = rng.next() % 200;
      for (std::size_t i = 0; i < length; ++i) {
        // Mostly small values, so that escapes (0 followed by 0, 1 or 2) come up often.
        file.push_back(static_cast<std::uint8_t>(rng.next() % 3 == 0 ? rng.next() : rng.next() % 4));
      }
      expect_sound(decode_bmp(file));
    }
  }
}

}  // namespace
}  // namespace quib
