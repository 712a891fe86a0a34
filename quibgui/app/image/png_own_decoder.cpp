// Our own PNG reader for the common case: 8-bit, non-interlaced. The whole image data inflates in
// one call into a buffer of exactly the filtered rows, which are then unfiltered in place and
// expanded to RGBA row by row while each row is still in the cache.

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "quibgui/app/image/png_chunks.h"
#include "quibgui/app/image/png_filters.h"
#include "quibgui/app/image/png_row_expander.h"
#include "quibgui/app/image/png_readers.h"

namespace quib {
namespace {

using Outcome = std::optional<Result<RgbaImage>>;

Outcome refused(std::string reason) {
  return Result<RgbaImage>::fail(std::move(reason));
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A zlib stream declaring a window under 32 KiB is held to it by zlib (and so by libpng), which
// refuses distances reaching further back; libdeflate does not check. libpng reads those streams,
// which only small images have.
bool declares_small_window(const PngLayout& layout) {
  if (layout.image_data.empty()) return false;
  const std::uint8_t cmf = layout.image_data.front()[0];
  return (cmf & 0x0F) == 8 && (cmf >> 4) < 7;
}

// The image data in one piece: the chunk's own bytes when there is a single one.
Result<std::span<const std::uint8_t>> joined_image_data(const PngLayout& layout, std::vector<std::uint8_t>& storage) {
  using Joined = Result<std::span<const std::uint8_t>>;
  if (layout.image_data.size() == 1) return Joined::ok(layout.image_data.front());
  try {
    storage.reserve(layout.image_data_bytes);
  } catch (const std::bad_alloc&) {
    return Joined::fail("out of memory");
  }
  for (const auto& piece : layout.image_data) storage.insert(storage.end(), piece.begin(), piece.end());
  return Joined::ok(storage);
}

// The filtered rows, each a filter byte and row_bytes samples, inflated from the image data.
Result<std::unique_ptr<std::uint8_t[]>> inflate_rows(const PngLayout& layout, std::size_t filtered_bytes) {
  using Rows = Result<std::unique_ptr<std::uint8_t[]>>;
  std::vector<std::uint8_t> storage;
  auto stream = joined_image_data(layout, storage);
  if (!stream) return Rows::fail(stream.error());
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
  std::unique_ptr<std::uint8_t[]> rows;
  try {
    rows = std::make_unique_for_overwrite<std::uint8_t[]>(filtered_bytes);
  } catch (const std::bad_alloc&) {
    return Rows::fail("out of memory");
  }
  if (!inflater) return Rows::fail("out of memory");
  std::size_t consumed = 0;
  const libdeflate_result inflated = libdeflate_zlib_decompress_ex(
      inflater.get(), stream.value().data(), stream.value().size(), rows.get(), filtered_bytes, &consumed, nullptr);
  switch (inflated) {
    case LIBDEFLATE_SUCCESS:
      if (consumed == stream.value().size()) return Rows::ok(std::move(rows));
      return Rows::fail("PNG: data follows the end of the compressed image data");
    case LIBDEFLATE_SHORT_OUTPUT: return Rows::fail("PNG: the image data is too short for the image size");
    case LIBDEFLATE_INSUFFICIENT_SPACE: return Rows::fail("PNG: the image data is longer than the image size");
    default: return Rows::fail("PNG: the compressed image data is corrupt");
  }
}

// Unfilters the inflated rows in place and appends each to the image as RGBA. The pixel buffer is
// reserved once and grown a row at a time, so its bytes are written once, while the row is cached,
// instead of being cleared first.
Outcome unfilter_and_expand(const PngLayout& layout, std::uint8_t* filtered, RgbaImage& image) {
  const PngHeader& header = layout.header;
  const std::size_t row_bytes = header.row_bytes();
  const std::size_t stride = row_bytes + 1;
  const std::size_t out_row_bytes = std::size_t{header.width} * 4;
  const RowExpander expander(layout);
  try {
    image.rgba.reserve(image.byte_count());
  } catch (const std::bad_alloc&) {
    return refused("out of memory");
  }
  const std::vector<std::uint8_t> zero_row(row_bytes, 0);
  const std::uint8_t* prior = zero_row.data();
  for (std::uint32_t y = 0; y < header.height; ++y) {
    std::uint8_t* row = filtered + std::size_t{y} * stride;
    if (!unfilter_png_row(row[0], row + 1, prior, row_bytes, header.channels())) {
      return refused("PNG: a row has an unknown filter type " + std::to_string(row[0]));
    }
    const std::size_t at = image.rgba.size();
    image.rgba.resize(at + out_row_bytes);  // within the reserved capacity: no reallocation
    expander.expand(row + 1, image.rgba.data() + at, header.width);
    prior = row + 1;
  }
  return Result<RgbaImage>::ok(std::move(image));
}

}  // namespace

std::optional<Result<RgbaImage>> decode_png_ourselves(ImageBytes data, const ImageSizeListener& on_size) {
  PngChunkWalk walk = walk_png_chunks(data);
  if (std::holds_alternative<LeaveToLibpng>(walk)) return std::nullopt;
  if (const auto* damage = std::get_if<std::string>(&walk)) return refused(*damage);
  const PngLayout& layout = std::get<PngLayout>(walk);
  const PngHeader& header = layout.header;
  if (auto fits = check_rgba_size(header.width, header.height); !fits) return refused(fits.error());
  if (!png_image_data_can_fill(header, layout.image_data_bytes)) {
    return refused("PNG: the image data is too short for the image size");
  }
  if (declares_small_window(layout)) return std::nullopt;

  if (on_size) on_size(header.width, header.height);
  const std::size_t filtered_bytes = std::size_t{header.height} * (header.row_bytes() + 1);
  auto rows = inflate_rows(layout, filtered_bytes);
  if (!rows) return refused(rows.error());
  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  return unfilter_and_expand(layout, rows.value().get(), image);
}

}  // namespace quib
