// BMP, our own decoder: core (OS/2 1.x) and info headers up to version 5; uncompressed 1, 4, 8, 16,
// 24 and 32 bits per pixel, RLE4, RLE8 and bit fields; bottom-up and top-down rows.

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "quibapp/image/image_decoders.h"

namespace quib {
namespace {

// Values as read from offset 30 of an info header. Core headers never set this field, so they keep
// kRgb. Value 6 is taken as bit fields with a fourth, alpha, mask.
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// The "BM" file header is 14 bytes and the info header follows it, so fields are read at 14 plus
// their place in the header: width at 18, height at 22.
constexpr std::size_t kFileHeaderSize = 14;

// Little-endian reads with no bounds check: callers must already know that every byte read lies
// inside d.
std::uint16_t u16_at(ImageBytes d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t u32_at(ImageBytes d, std::size_t at) {
  return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
         (std::uint32_t{d[at + 3]} << 24);
}

Result<RgbaImage> bmp_failure(const std::string& reason) {
  return Result<RgbaImage>::fail("BMP: " + reason);
}

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // mask >> shift

  // shift counts the zero bits below the mask and max is the mask moved down to bit 0: 0x03E0
  // gives shift 5 and max 0x1F. A zero mask leaves both at 0, which value() reads as an absent
  // channel.
  static Channel from_mask(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    return c;
  }
  // True when the set bits form one run, that is, max is 2^n - 1: 0x1F & 0x20 is 0, but 0x5 & 0x6
  // is 4. A zero mask passes.
  bool contiguous() const { return (max & (max + 1)) == 0; }
  std::uint8_t value(std::uint32_t pixel, std::uint8_t absent) const {
    if (mask == 0) return absent;
    const std::uint64_t v = (pixel & mask) >> shift;
    // Rounds the field from 0..max to 0..255, in 64 bits so a full 32-bit field cannot overflow: a
    // 5-bit value 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct BmpLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive; top_down says how rows are stored
  bool top_down = false;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::array<Channel, 4> channels;  // red, green, blue, alpha
  // 256 entries, so any index of 8 bits or fewer lands inside the table.
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  std::size_t pixel_offset = 0;
};

Result<BmpLayout> read_layout(ImageBytes d) {
  using R = Result<BmpLayout>;
  // 18 bytes are the least that lets the header size at offset 14 be read.
  if (d.size() < kFileHeaderSize + 4 || d[0] != 'B' || d[1] != 'M') return R::fail("BMP: not a BMP file");
  const std::size_t header_size = u32_at(d, 14);
  const bool core = header_size == 12;
  const bool known = core || header_size == 40 || header_size == 52 || header_size == 56 ||
                     header_size == 64 || header_size == 108 || header_size == 124;
  if (!known) return R::fail("BMP: unsupported header size " + std::to_string(header_size));
  // Every fixed field read below ends within the header, so this one check covers them all: a core
  // header's last field ends at 26, an info header's at 50.
  if (d.size() < kFileHeaderSize + header_size) return R::fail("BMP: the file ends early");

  BmpLayout layout;
  std::int64_t stored_height = 0;
  std::uint32_t colors_used = 0;
  if (core) {
    // Core sizes are unsigned 16-bit, so a core bitmap is always bottom-up.
    layout.width = u16_at(d, 18);
    stored_height = u16_at(d, 20);
    layout.bits = u16_at(d, 24);
  } else {
    // Info sizes are signed 32-bit, and a negative height marks top-down rows. Negating in 64 bits
    // keeps even INT32_MIN positive.
    layout.width = static_cast<std::int32_t>(u32_at(d, 18));
    stored_height = static_cast<std::int32_t>(u32_at(d, 22));
    layout.bits = u16_at(d, 28);
    layout.compression = u32_at(d, 30);
    colors_used = u32_at(d, 46);
  }
  layout.top_down = stored_height < 0;
  layout.height = stored_height < 0 ? -stored_height : stored_height;
  if (layout.width <= 0 || layout.height == 0) {
    return R::fail("BMP: the image has no pixels (" + std::to_string(layout.width) + "x" +
                   std::to_string(stored_height) + ")");
  }

  const std::uint32_t c = layout.compression;
  const std::uint32_t b = layout.bits;
  const bool bit_fields = c == kBitFields || c == kAlphaBitFields;
  bool supported = (c == kRgb && (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)) ||
                   (c == kRle8 && b == 8) || (c == kRle4 && b == 4) || (bit_fields && (b == 16 || b == 32));
  // OS/2 2.x headers use 3 and 4 for Huffman and RLE24, which we do not read.
  if (header_size == 64 && c >= kBitFields) supported = false;
  if (!supported) {
    return R::fail("BMP: unsupported form (" + std::to_string(b) + " bits per pixel, compression " +
                   std::to_string(c) + ")");
  }

  // Bit masks sit inside headers that have room for them, otherwise right after the header.
  std::size_t after_header = kFileHeaderSize + header_size;
  std::array<std::uint32_t, 4> masks{};
  if (bit_fields) {
    // The masks always start at file offset 54. Behind a 40-byte header they lie past its end, so
    // after_header grows to 66 for three masks or 70 for four. Headers of 56 bytes or more hold
    // all four.
    const std::size_t mask_count = header_size >= 56 || c == kAlphaBitFields ? 4 : 3;
    const std::size_t masks_start = kFileHeaderSize + 40;
    const std::size_t masks_end = masks_start + mask_count * 4;
    if (masks_end > after_header) after_header = masks_end;
    if (d.size() < after_header) return R::fail("BMP: the file ends early");
    for (std::size_t i = 0; i < mask_count; ++i) masks[i] = u32_at(d, masks_start + i * 4);
  } else if (b == 16) {
    // Uncompressed 16-bit pixels default to 5-5-5 with no alpha.
    masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (b == 32) {
    masks = {0xFF0000, 0xFF00, 0xFF, 0};  // the fourth byte is padding, not alpha
  }
  for (std::size_t i = 0; i < 4; ++i) {
    layout.channels[i] = Channel::from_mask(masks[i]);
    // Default masks are checked too. A 16-bit pixel has no bits above 0xFFFF, so a mask reaching
    // there is refused.
    if (!layout.channels[i].contiguous() || (b == 16 && masks[i] > 0xFFFF)) {
      return R::fail("BMP: invalid bit field masks");
    }
  }

  std::size_t palette_end = after_header;
  if (b <= 8) {
    const std::size_t entry_size = core ? 3 : 4;
    const std::size_t max_entries = std::size_t{1} << b;
    // A count of 0, or one above 2^bits, means the full table.
    std::size_t entries = colors_used == 0 || colors_used > max_entries ? max_entries : colors_used;
    // Writers disagree on the count; believe the pixel offset when it leaves less room.
    const std::size_t offset = u32_at(d, 10);
    // Example: an 8-bit info file (after_header 54) with pixel offset 1078 leaves room for (1078 -
    // 54) / 4 = 256 entries; with offset 118 it leaves room for 16.
    if (offset > after_header) entries = std::min(entries, (offset - after_header) / entry_size);
    entries = std::min(entries, (d.size() - after_header) / entry_size);
    for (auto& entry : layout.palette) entry = {0, 0, 0, 255};  // indices past the table are black
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t at = after_header + i * entry_size;
      // Entries are stored blue, green, red. The fourth byte of 4-byte entries is ignored and
      // alpha is always 255.
      layout.palette[i] = {d[at + 2], d[at + 1], d[at], 255};
    }
    palette_end = after_header + entries * entry_size;
  }
  const std::size_t offset = u32_at(d, 10);
  // An offset of 0 means the pixels follow the palette. The check below also keeps d.size() -
  // pixel_offset from wrapping in later subtractions.
  layout.pixel_offset = offset == 0 ? palette_end : offset;
  if (layout.pixel_offset >= d.size()) return R::fail("BMP: the file ends early");
  return R::ok(layout);
}

std::uint8_t* row_pointer(RgbaImage& image, const BmpLayout& layout, std::int64_t file_row) {
  // Bottom-up files store the last image row first: with height 10, file row 0 lands on y 9.
  const std::int64_t y = layout.top_down ? file_row : layout.height - 1 - file_row;
  return image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
}

std::size_t row_stride(const BmpLayout& layout) {
  // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, and (72 + 31) / 32 * 4 = 12 bytes.
  return (static_cast<std::size_t>(layout.width) * layout.bits + 31) / 32 * 4;
}

// Checked before any pixel buffer exists, so a short file claiming a large image costs nothing.
bool holds_uncompressed_rows(ImageBytes d, const BmpLayout& layout) {
  const std::size_t stride = row_stride(layout);
  // The bytes a row really uses: width 3 at 4 bits is (12 + 7) / 8 = 2.
  const std::size_t row_bytes = (static_cast<std::size_t>(layout.width) * layout.bits + 7) / 8;
  const std::size_t rows = static_cast<std::size_t>(layout.height);
  // The last row's padding is often left out by writers, so only the bytes it uses must be there.
  const std::size_t available = d.size() - layout.pixel_offset;
  // The last row starts at (rows - 1) * stride and needs row_bytes. This is written as a division
  // so nothing overflows, and height is at least 1, so rows - 1 cannot wrap.
  return available >= row_bytes && rows - 1 <= (available - row_bytes) / stride;
}

RgbaImage read_uncompressed(ImageBytes d, const BmpLayout& layout, RgbaImage image) {
  const std::size_t stride = row_stride(layout);
  const std::size_t rows = static_cast<std::size_t>(layout.height);
  const std::size_t width = static_cast<std::size_t>(layout.width);
  const std::uint32_t bits = layout.bits;
  const auto& ch = layout.channels;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* src = d.data() + layout.pixel_offset + r * stride;
    std::uint8_t* dst = row_pointer(image, layout, static_cast<std::int64_t>(r));
    for (std::size_t x = 0; x < width; ++x, dst += 4) {
      if (bits <= 8) {
        const std::size_t bit = x * bits;
        // Indices are packed from the high bit down. At 4 bits, x = 1 is bit 4 and the shift is 8
        // - 4 - 4 = 0, the low nibble. At 1 bit, x = 0 shifts by 7.
        const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        std::memcpy(dst, layout.palette[index].data(), 4);
      } else if (bits == 24) {
        const std::uint8_t* p = src + x * 3;
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
        dst[3] = 255;
      } else {
        const std::uint32_t pixel =
            bits == 16 ? u16_at(d, src - d.data() + x * 2) : u32_at(d, src - d.data() + x * 4);
        dst[0] = ch[0].value(pixel, 0);
        dst[1] = ch[1].value(pixel, 0);
        dst[2] = ch[2].value(pixel, 0);
        dst[3] = ch[3].value(pixel, 255);
      }
    }
  }
  return image;
}

// Run-length data: pixels the runs skip (end of line early, deltas) stay transparent black.
Result<RgbaImage> read_run_length(ImageBytes d, const BmpLayout& layout, RgbaImage image) {
  const bool four_bit = layout.compression == kRle4;
  std::size_t at = layout.pixel_offset;
  std::int64_t x = 0;
  std::int64_t row = 0;
  // Writes only inside the image but always advances x, so runs past the right edge, or below the
  // last row after a delta, are dropped instead of wrapping.
  auto put = [&](unsigned index) {
    if (x < layout.width && row < layout.height) {
      std::memcpy(row_pointer(image, layout, row) + x * 4, layout.palette[index].data(), 4);
    }
    ++x;
  };
  while (row < layout.height) {
    // at never passes d.size(): every advance follows a check like this one, so the subtraction
    // cannot wrap.
    if (d.size() - at < 2) return bmp_failure("the file ends early");
    const unsigned count = d[at];
    const unsigned value = d[at + 1];
    at += 2;
    if (count > 0) {
      // An encoded run of count pixels. In RLE4 the two nibbles alternate, high first: count 5
      // with value 0x12 gives 1 2 1 2 1.
      for (unsigned i = 0; i < count; ++i) put(four_bit ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (d.size() - at < 2) return bmp_failure("the file ends early");
      // Moves right by the first byte and down by the second. It may leave the image, and put then
      // ignores what follows.
      x += d[at];
      row += d[at + 1];
      at += 2;
    } else {  // literal run, padded to a 16-bit boundary
      const std::size_t bytes = four_bit ? (value + 1) / 2 : value;
      // A literal run of value pixels, packed two per byte in RLE4: 5 pixels take 3 bytes there,
      // padded to 4, but in RLE8 they take 5, padded to 6.
      const std::size_t padded = bytes + bytes % 2;
      if (d.size() - at < padded) return bmp_failure("the file ends early");
      for (unsigned i = 0; i < value; ++i) {
        put(four_bit ? (i % 2 == 0 ? d[at + i / 2] >> 4 : d[at + i / 2] & 0x0F) : d[at + i]);
      }
      at += padded;
    }
  }
  return Result<RgbaImage>::ok(std::move(image));
}

}  // namespace

// The size limit and the length of uncompressed data are both checked before the buffer is
// allocated, so a short or lying file costs no memory.
Result<RgbaImage> decode_bmp(ImageBytes data, const ImageSizeListener& on_size) {
  auto layout = read_layout(data);
  if (!layout) return Result<RgbaImage>::fail(layout.error());
  const BmpLayout& l = layout.value();
  if (auto fits = check_rgba_size(static_cast<std::uint64_t>(l.width), static_cast<std::uint64_t>(l.height));
      !fits) {
    return Result<RgbaImage>::fail(fits.error());
  }
  const bool run_length = l.compression == kRle8 || l.compression == kRle4;
  // Run-length data has no length known in advance, so read_run_length checks each read as it
  // goes.
  if (!run_length && !holds_uncompressed_rows(data, l)) return bmp_failure("the file ends early");
  auto image =
      allocate_rgba_image(static_cast<std::uint64_t>(l.width), static_cast<std::uint64_t>(l.height), on_size);
  if (!image) return image;
  if (run_length) return read_run_length(data, l, std::move(image).value());
  return Result<RgbaImage>::ok(read_uncompressed(data, l, std::move(image).value()));
}

}  // namespace quib
