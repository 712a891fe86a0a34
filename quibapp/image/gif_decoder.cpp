// GIF through giflib, first frame only: the frame is placed on a canvas of the logical screen size
// at its offset; canvas pixels it does not cover stay transparent black.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "quibapp/image/image_decoders.h"

namespace quib {
namespace {

struct GifInput {
  ImageBytes bytes;
  std::size_t offset = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const std::size_t want = length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::size_t n = std::min(want, input->bytes.size() - input->offset);
  std::memcpy(out, input->bytes.data() + input->offset, n);
  input->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

Result<RgbaImage> gif_failure(int code) {
  // Reading from memory fails only when the data runs out.
  if (code == D_GIF_ERR_READ_FAILED) return Result<RgbaImage>::fail("GIF: the file ends early");
  const char* text = GifErrorString(code);
  return Result<RgbaImage>::fail(std::string("GIF: ") + (text ? text : "unknown error"));
}

// The transparent index of a Graphic Control Extension, or -1.
int transparent_index_of(const GifByteType* block) {
  // block[0] is the length; then flags, delay (2 bytes), transparent index.
  if (block[0] < 4 || !(block[1] & 0x01)) return -1;
  return block[4];
}

// Every index maps to a colour: entries missing from the colour table are opaque black.
std::array<std::array<std::uint8_t, 4>, 256> rgba_table(const ColorMapObject& map, int transparent) {
  std::array<std::array<std::uint8_t, 4>, 256> table{};
  for (auto& entry : table) entry = {0, 0, 0, 255};
  const int count = std::clamp(map.ColorCount, 0, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map.Colors[i];
    table[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue, 255};
  }
  if (transparent >= 0) table[static_cast<std::size_t>(transparent)][3] = 0;
  return table;
}

// Rows of an interlaced frame arrive in four passes: every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr int kStart[4] = {0, 4, 2, 1};
  constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

Result<RgbaImage> decode_first_frame(GifFileType* gif, const ImageSizeListener& on_size) {
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gif_failure(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return Result<RgbaImage>::fail("GIF: the file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gif_failure(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block) transparent = transparent_index_of(block);
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gif_failure(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_failure(gif->Error);
    break;
  }

  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map) return Result<RgbaImage>::fail("GIF: the image has no colour table");
  if (frame.Width <= 0 || frame.Height <= 0) return Result<RgbaImage>::fail("GIF: the image has no pixels");
  // A screen of 0x0 (seen in broken writers) takes the frame's extent.
  const std::int64_t canvas_w = gif->SWidth > 0 ? gif->SWidth : std::int64_t{frame.Left} + frame.Width;
  const std::int64_t canvas_h = gif->SHeight > 0 ? gif->SHeight : std::int64_t{frame.Top} + frame.Height;
  // The frame is decoded in full even where it lies off the canvas, so it is held to the same limit.
  if (auto fits = check_rgba_size(frame.Width, frame.Height); !fits)
    return Result<RgbaImage>::fail(fits.error());
  auto image =
      allocate_rgba_image(static_cast<std::uint64_t>(canvas_w), static_cast<std::uint64_t>(canvas_h), on_size);
  if (!image) return image;
  RgbaImage& out = image.value();

  const auto table = rgba_table(*map, transparent);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (const int y : row_order(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return gif_failure(gif->Error);
    const std::int64_t cy = std::int64_t{frame.Top} + y;
    if (cy < 0 || cy >= canvas_h) continue;
    std::uint8_t* row = out.rgba.data() + static_cast<std::size_t>(cy) * out.width * 4;
    const std::int64_t x_end = std::min<std::int64_t>(frame.Width, canvas_w - frame.Left);
    for (std::int64_t x = 0; x < x_end; ++x) {
      const auto& rgba = table[line[static_cast<std::size_t>(x)]];
      std::memcpy(row + (frame.Left + x) * 4, rgba.data(), 4);
    }
  }
  return image;
}

}  // namespace

Result<RgbaImage> decode_gif(ImageBytes data, const ImageSizeListener& on_size) {
  GifInput input{data};
  int error = 0;
  GifHandle gif(DGifOpen(&input, read_from_memory, &error));
  if (!gif) return gif_failure(error);
  try {
    return decode_first_frame(gif.get(), on_size);
  } catch (const std::bad_alloc&) {
    return Result<RgbaImage>::fail("out of memory");
  }
}

}  // namespace quib
