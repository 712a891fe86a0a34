// Our own PNG reader for the common case: 8-bit, non-interlaced. The whole image data inflates in
// one call into exactly the filtered rows, which are then unfiltered and expanded to RGBA piece by
// piece while each piece is still in the cache.

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "quibapp/image/png_chunks.h"
#include "quibapp/image/png_readers.h"
#include "quibapp/image/png_row_expander.h"
#include "quibapp/image/png_row_pass.h"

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

// Inflates the image data into `rows`, which it must fill exactly: more or less is damage.
Status inflate_rows(const PngLayout& layout, std::span<std::uint8_t> rows) {
  std::vector<std::uint8_t> storage;
  auto stream = joined_image_data(layout, storage);
  if (!stream) return Status::fail(stream.error());
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return Status::fail("out of memory");
  std::size_t consumed = 0;
  const libdeflate_result inflated = libdeflate_zlib_decompress_ex(
      inflater.get(), stream.value().data(), stream.value().size(), rows.data(), rows.size(), &consumed, nullptr);
  switch (inflated) {
    case LIBDEFLATE_SUCCESS:
      if (consumed == stream.value().size()) return Status::ok({});
      return Status::fail("PNG: data follows the end of the compressed image data");
    case LIBDEFLATE_SHORT_OUTPUT: return Status::fail("PNG: the image data is too short for the image size");
    case LIBDEFLATE_INSUFFICIENT_SPACE: return Status::fail("PNG: the image data is longer than the image size");
    default: return Status::fail("PNG: the compressed image data is corrupt");
  }
}

// Below this much filtered data a second thread costs more than it saves.
constexpr std::size_t kTwoThreadBytes = std::size_t{1} << 20;

// The image is decoded inside its own pixel buffer, with no second buffer of the image's size:
// the filtered rows (a filter byte and row_bytes samples each) are inflated into its tail, one
// pixel row (width x 4 bytes) or more past its start. Each row is unfiltered into a small row
// buffer and expanded from there to its place in the image; thanks to the spare row, pixel x of
// row y lands before the samples of pixel x in the row above, which the row above's thread has
// read by then, and before every filtered row below.
Outcome decode_in_place(const PngLayout& layout, const ImageSizeListener& on_size) {
  const PngHeader& header = layout.header;
  const std::size_t row_bytes = header.row_bytes();
  const std::size_t filtered_bytes = std::size_t{header.height} * (row_bytes + 1);
  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  const std::size_t image_bytes = image.byte_count();
  const std::size_t buffer_bytes = std::max(image_bytes, filtered_bytes) + std::size_t{header.width} * 4;
  if (on_size) on_size(header.width, header.height);
  try {
    // Unfilled, from the image memory store: the inflated rows and the expanded pixels write every
    // byte that is read.
    image.rgba.resize(buffer_bytes);
  } catch (const std::bad_alloc&) {
    return refused("out of memory");
  }
  std::uint8_t* const filtered = image.rgba.data() + (buffer_bytes - filtered_bytes);
  if (Status inflated = inflate_rows(layout, {filtered, filtered_bytes}); !inflated) {
    return refused(inflated.error());
  }
  const PngRows rows{filtered, row_bytes, header.channels(), header.width, header.height};
  if (auto filter = unknown_png_filter(rows)) {
    return refused("PNG: a row has an unknown filter type " + std::to_string(*filter));
  }
  const int threads = filtered_bytes >= kTwoThreadBytes && std::thread::hardware_concurrency() > 1 ? 2 : 1;
  if (!unfilter_and_expand_png_rows(rows, RowExpander(layout), image.rgba.data(), threads)) {
    return refused("out of memory");
  }
  image.rgba.resize(image_bytes);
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

  return decode_in_place(layout, on_size);
}

}  // namespace quib
