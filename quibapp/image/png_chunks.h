#pragma once
// The chunk layout of a PNG file as our own reader sees it: the header, the palette, the
// transparency chunk and the pieces of the compressed image data, every chunk's CRC checked.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quibapp/image/image_decoders.h"

namespace quib {

inline constexpr std::uint8_t kPngGray = 0;
inline constexpr std::uint8_t kPngRgb = 2;
inline constexpr std::uint8_t kPngPalette = 3;
inline constexpr std::uint8_t kPngGrayAlpha = 4;
inline constexpr std::uint8_t kPngRgba = 6;

// The widest and tallest image libpng is let read. Far above any real image (libpng's own default
// is 1M): the 512 MiB check on width x height is the limit that matters, this only bounds libpng's
// row buffers for very long single rows. Our reader leaves larger sides to libpng, which refuses them.
inline constexpr std::uint32_t kMaxPngSide = 1u << 24;
// The longest chunk other than IDAT libpng is let read; it refuses a file with a longer one.
inline constexpr std::uint32_t kMaxPngChunkBytes = 16u * 1024 * 1024;

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  bool interlaced = false;

  int channels() const;
  // Bytes of one unfiltered row, without the filter byte.
  std::uint64_t row_bytes() const;
};

// Our reader takes 8-bit non-interlaced images of every colour type.
struct PngLayout {
  PngHeader header;
  std::span<const std::uint8_t> palette;       // PLTE payload (palette images only)
  std::span<const std::uint8_t> transparency;  // tRNS payload, empty when there is none
  std::vector<std::span<const std::uint8_t>> image_data;  // IDAT payloads in file order
  std::uint64_t image_data_bytes = 0;
};

// Files our reader leaves to libpng: other depths, interlacing, and layouts whose handling libpng
// settles by its own rules (duplicate or misplaced chunks, unknown critical chunks, ...).
struct LeaveToLibpng {};

// The layout, LeaveToLibpng, or the reason the file is damaged ("PNG: ..."): a truncated chunk, a
// CRC mismatch, image data split by other chunks, a critical chunk after the image data, a file
// without IEND. Bytes after IEND are ignored. `data` starts with the PNG signature.
using PngChunkWalk = std::variant<PngLayout, LeaveToLibpng, std::string>;
PngChunkWalk walk_png_chunks(ImageBytes data);

// Deflate turns one 2-bit length/distance pair into at most 258 bytes, so no stream inflates more
// than 1032 times its size. False when `image_data_bytes` cannot fill even the rows the header
// declares (for an interlaced image, the last pass alone).
bool png_image_data_can_fill(const PngHeader& header, std::uint64_t image_data_bytes);

}  // namespace quib
