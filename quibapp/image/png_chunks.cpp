/*
 * Sorts a PNG held in memory into a layout our own reader can decode, a file to leave to libpng,
 * or a damage message. It first requires IHDR right after the signature, with a matching CRC and a
 * header our reader accepts. It then steps through the chunks, checking each one's bounds, type
 * letters and CRC. A three-stage state tracks whether the IDAT run has begun or ended. Palette,
 * transparency and IDAT payloads are kept as spans into `data`, so `data` must outlive the
 * returned layout.
 */
#include "quibapp/image/png_chunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace quib {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::uint64_t kMaxUint31 = 0x7FFFFFFF;

std::uint32_t read_be32(const std::uint8_t* p) {
  // The caller guarantees four readable bytes at `p`.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool is_chunk_type(const std::uint8_t* type) {
  return std::all_of(type, type + 4, [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool is_critical(const std::uint8_t* type) {
  // A clear bit 5 in the first type byte (an uppercase letter) marks a critical chunk.
  return (type[0] & 0x20) == 0;
}

// The largest IDAT chunk libpng reads for an image of this header (zlib and deflate overhead
// included) or its general chunk limit, whichever is larger; beyond it libpng refuses the file.
std::uint64_t libpng_image_data_chunk_limit(const PngHeader& header) {
  // Bytes of one filtered 8-bit row, filter byte included: for width 100 RGB, 100 * 3 + 1 = 301.
  std::uint64_t row_factor = std::uint64_t{header.width} * static_cast<std::uint64_t>(header.channels()) + 1;
  // The division test keeps height * row_factor within 32 bits; anything larger is treated as
  // kMaxUint31.
  std::uint64_t limit = header.height > 0xFFFFFFFFu / row_factor ? kMaxUint31 : header.height * row_factor;
  row_factor = std::min<std::uint64_t>(row_factor, 32566);
  // Adds 6 bytes, plus 5 for each block of row_factor bytes (blocks capped at 32566). For 100 x 10
  // RGB: 3010 + 6 + 5 * 11 = 3071, which the next line lifts to kMaxPngChunkBytes.
  limit += 6 + 5 * (limit / row_factor + 1);
  return std::max<std::uint64_t>(std::min(limit, kMaxUint31), kMaxPngChunkBytes);
}

// True when our reader decodes an image of this header; libpng takes the others.
bool is_ours(const PngHeader& header, std::uint8_t compression, std::uint8_t filter) {
  const bool known_type = header.color_type == kPngGray || header.color_type == kPngRgb ||
                          header.color_type == kPngPalette || header.color_type == kPngGrayAlpha ||
                          header.color_type == kPngRgba;
  return known_type && header.bit_depth == 8 && !header.interlaced && compression == 0 && filter == 0 &&
         header.width >= 1 && header.width <= kMaxPngSide && header.height >= 1 && header.height <= kMaxPngSide;
}

// A colour key libpng compares as we do: one 16-bit sample per channel, each within 8 bits.
bool is_plain_color_key(std::span<const std::uint8_t> payload, int channels) {
  // An RGB key must be 6 bytes and a grey key 2; each sample's high byte must be zero.
  if (payload.size() != static_cast<std::size_t>(channels) * 2) return false;
  for (std::size_t i = 0; i < payload.size(); i += 2) {
    if (payload[i] != 0) return false;
  }
  return true;
}

}  // namespace

int PngHeader::channels() const {
  switch (color_type) {
    case kPngGrayAlpha: return 2;
    case kPngRgb: return 3;
    case kPngRgba: return 4;
    default: return 1;  // grey, palette index
  }
}

std::uint64_t PngHeader::row_bytes() const {
  // Bits are rounded up to whole bytes: width 3 at 8 bits grey gives (24 + 7) / 8 = 3.
  return (std::uint64_t{width} * static_cast<std::uint64_t>(channels() * bit_depth) + 7) / 8;
}

bool png_image_data_can_fill(const PngHeader& header, std::uint64_t image_data_bytes) {
  constexpr std::uint64_t kMaxInflateRatio = 1032;
  // An interlaced image's last pass alone holds every odd row at full width.
  const std::uint64_t rows = header.interlaced ? header.height / 2 : header.height;
  // For 1000 x 1000 RGBA this is 1000 * 4001 = 4,001,000 bytes, so at least 3877 bytes of image
  // data are needed.
  const std::uint64_t least_inflated = rows * (1 + header.row_bytes());
  return least_inflated <= image_data_bytes * kMaxInflateRatio + 1024;
}

PngChunkWalk walk_png_chunks(ImageBytes data) {
  // 8 + 12 + 13 = 33: the signature, then IHDR with its 13-byte payload.
  constexpr std::size_t kHeaderEnd = kSignatureBytes + kChunkOverhead + 13;
  const std::uint8_t* ihdr = data.data() + kSignatureBytes;
  if (data.size() < kHeaderEnd || read_be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
    return LeaveToLibpng{};
  }
  // The CRC covers the type and the 13-byte payload (17 bytes), and is stored right after them.
  if (libdeflate_crc32(0, ihdr + 4, 17) != read_be32(ihdr + 21)) return std::string("PNG: IHDR: CRC error");
  PngLayout layout;
  PngHeader& header = layout.header;
  header.width = read_be32(ihdr + 8);
  header.height = read_be32(ihdr + 12);
  header.bit_depth = ihdr[16];
  header.color_type = ihdr[17];
  header.interlaced = ihdr[20] != 0;
  // Interlace methods above 1 go to libpng along with every header is_ours rejects.
  if (ihdr[20] > 1 || !is_ours(header, ihdr[18], ihdr[19])) return LeaveToLibpng{};

  enum class Stage { BeforeImageData, InImageData, AfterImageData } stage = Stage::BeforeImageData;
  for (std::size_t at = kHeaderEnd;;) {
    const std::size_t left = data.size() - at;
    if (left == 0) return std::string("PNG: the file ends without an IEND chunk");
    if (left < kChunkOverhead) return std::string("PNG: the file ends early");
    const std::uint8_t* chunk = data.data() + at;
    const std::uint32_t length = read_be32(chunk);
    // Comparing against left - kChunkOverhead cannot overflow, unlike length + kChunkOverhead.
    if (length > left - kChunkOverhead) return std::string("PNG: the file ends early");
    const std::uint8_t* type = chunk + 4;
    if (!is_chunk_type(type)) return std::string("PNG: a chunk has an invalid type");
    const std::string name(type, type + 4);
    if (libdeflate_crc32(0, type, std::size_t{length} + 4) != read_be32(type + 4 + length)) {
      return "PNG: " + name + ": CRC error";
    }
    const std::span<const std::uint8_t> payload(chunk + 8, length);
    // The offset advances before the type dispatch, so every `continue` moves on to the next
    // chunk.
    at += kChunkOverhead + length;

    if (name == "IDAT") {
      if (stage == Stage::AfterImageData) return std::string("PNG: the image data is split by other chunks");
      if (length > libpng_image_data_chunk_limit(header)) return LeaveToLibpng{};
      stage = Stage::InImageData;
      // A zero-length IDAT counts toward the run but adds no span.
      if (length > 0) layout.image_data.push_back(payload);
      layout.image_data_bytes += length;
      continue;
    }
    // The first chunk other than IDAT closes the image data run; a later IDAT is then damage.
    if (stage == Stage::InImageData) stage = Stage::AfterImageData;
    if (name == "IEND") {
      // IEND with no image data before it is left for libpng to report.
      if (stage == Stage::BeforeImageData) return LeaveToLibpng{};
      break;
    }
    if (stage == Stage::AfterImageData) {
      // libpng stops at the end of the image data, so nothing here changes its reading; a critical
      // chunk out of place is damage all the same.
      if (is_critical(type)) return "PNG: " + name + " chunk after the image data";
      continue;
    }
    if (name == "PLTE") {
      // PLTE must come once, before tRNS, with 1 to 256 three-byte entries.
      const bool usable = header.color_type == kPngPalette && layout.palette.empty() &&
                          layout.transparency.empty() && length > 0 && length % 3 == 0 && length <= 256 * 3;
      if (!usable) return LeaveToLibpng{};
      layout.palette = payload;
    } else if (name == "tRNS") {
      bool usable = layout.transparency.empty() && length > 0;
      if (header.color_type == kPngPalette) {
        // At most one alpha byte per palette entry, and only after PLTE.
        usable = usable && !layout.palette.empty() && length <= layout.palette.size() / 3;
      } else if (header.color_type == kPngGray || header.color_type == kPngRgb) {
        usable = usable && is_plain_color_key(payload, header.channels());
      } else {
        usable = false;  // libpng ignores a colour key next to an alpha channel
      }
      if (!usable) return LeaveToLibpng{};
      layout.transparency = payload;
    } else if (is_critical(type) || length > kMaxPngChunkBytes) {
      return LeaveToLibpng{};
    }
  }
  // A palette image that reached IEND without PLTE is left to libpng.
  if (header.color_type == kPngPalette && layout.palette.empty()) return LeaveToLibpng{};
  return layout;
}

}  // namespace quib
