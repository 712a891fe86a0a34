/*
 * Picks an image's decoder from its file extension, reads the whole file under the memory limit
 * and passes the bytes to that decoder, putting "Failed to open image: " before any reason. It
 * also holds the two helpers the decoders share. check_rgba_size refuses empty or oversized
 * dimensions taken from a header. allocate_rgba_image runs that check, tells the size listener,
 * then allocates and optionally zeroes the buffer. The extension alone chooses the decoder; the
 * bytes are never inspected to confirm it.
 */
#include "quibapp/image/image_decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "quibapp/image/image_decoders.h"
#include "quibapp/io/bounded_read.h"

namespace quib {
namespace {

enum class ImageFormat { Png, Jpeg, Bmp, Gif, Webp, Unknown };

ImageFormat format_from_path(const std::filesystem::path& path) {
  // Only ASCII letters are folded; any other byte (including the pieces of a multi-byte UTF-8
  // character) can never match the plain-ASCII names below.
  std::string ext = path.extension().string();
  // The extension keeps its dot, so fewer than 2 characters means no name after it. Only the last
  // extension counts: "a.tar.GZ" gives "gz", so Unknown, while "a.JPG" gives Jpeg.
  if (ext.size() < 2) return ImageFormat::Unknown;
  ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Entry {
    std::string_view ext;
    ImageFormat format;
  };
  static constexpr std::array<Entry, 6> kFormats{{{"png", ImageFormat::Png},
                                                  {"jpg", ImageFormat::Jpeg},
                                                  {"jpeg", ImageFormat::Jpeg},
                                                  {"bmp", ImageFormat::Bmp},
                                                  {"gif", ImageFormat::Gif},
                                                  {"webp", ImageFormat::Webp}}};
  for (const Entry& e : kFormats) {
    if (ext == e.ext) return e.format;
  }
  return ImageFormat::Unknown;
}

// Reads the whole file. Anything but a regular file is refused so that a device or a pipe can
// neither block the caller nor stream without end; a file over the limit is refused unread.
Result<std::vector<std::uint8_t>> read_image_file(const std::filesystem::path& path) {
  using Bytes = std::vector<std::uint8_t>;
  FileRead<Bytes> read = read_file_bounded<Bytes>(path, kImageAllocationLimit);
  if (read.failure) {
    switch (read.failure->kind) {
      case FileReadError::Folder: return Result<Bytes>::fail("the path is a folder, not a file");
      case FileReadError::OverLimit:
        return Result<Bytes>::fail("the file is larger than the 512 MiB memory limit");
      case FileReadError::OutOfMemory: return Result<Bytes>::fail("out of memory");
      // These two cases fall through to the reader's own text.
      case FileReadError::NotRegularFile:
      case FileReadError::System: break;
    }
    return Result<Bytes>::fail(read.failure->text());
  }
  // Refused here, so no decoder is ever handed zero bytes.
  if (read.bytes.empty()) return Result<Bytes>::fail("the file is empty");
  return Result<Bytes>::ok(std::move(read.bytes));
}

Result<RgbaImage> decode_bytes(ImageFormat format, ImageBytes data, const ImageSizeListener& on_size) {
  switch (format) {
    case ImageFormat::Png: return decode_png(data, on_size);
    case ImageFormat::Jpeg: return decode_jpeg(data, on_size);
    case ImageFormat::Bmp: return decode_bmp(data, on_size);
    case ImageFormat::Gif: return decode_gif(data, on_size);
    case ImageFormat::Webp: return decode_webp(data, on_size);
    // decode_image returns before calling this with Unknown; the message below is kept for
    // completeness.
    case ImageFormat::Unknown: break;
  }
  return Result<RgbaImage>::fail("the file extension names no supported image format");
}

}  // namespace

bool is_supported_image_path(const std::filesystem::path& path) {
  return format_from_path(path) != ImageFormat::Unknown;
}

Result<RgbaImage> decode_image(const std::filesystem::path& path, const ImageSizeListener& on_size) {
  auto failed = [](const std::string& reason) {
    return Result<RgbaImage>::fail(fmt::format("Failed to open image: {}", reason));
  };
  const ImageFormat format = format_from_path(path);
  // The extension is checked first, so a file of an unsupported type is never read.
  if (format == ImageFormat::Unknown) return failed("the file extension names no supported image format");
  auto bytes = read_image_file(path);
  if (!bytes) return failed(bytes.error());
  auto image = decode_bytes(format, bytes.value(), on_size);
  if (!image) return failed(image.error());
  assert(image.value().rgba.size() == image.value().byte_count() && "decoders fill the whole buffer");
  return image;
}

Status check_rgba_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return Status::fail(fmt::format("the image has no pixels ({}x{})", width, height));
  }
  // Dividing first keeps the product from overflowing for any pair of 64-bit sizes.
  const std::uint64_t max_pixels = kImageAllocationLimit / 4;
  // max_pixels is 536,870,912 / 4 = 134,217,728. Example: 16384 x 8192 passes, but 16384 x 8193
  // fails, since 134,217,728 / 16384 = 8192.
  if (width > max_pixels || height > max_pixels / width) {
    return Status::fail(
        fmt::format("the image is {}x{} pixels, more than the 512 MiB memory limit allows", width, height));
  }
  return Status::ok({});
}

Result<RgbaImage> allocate_rgba_image(std::uint64_t width, std::uint64_t height,
                                      const ImageSizeListener& on_size, PixelFill fill) {
  if (auto fits = check_rgba_size(width, height); !fits) return Result<RgbaImage>::fail(fits.error());
  // The size has passed the check, so each side is at most 134,217,728 and the 32-bit casts keep
  // the value. The listener only ever hears sizes that fit.
  if (on_size) on_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  try {
    // The buffer comes from the image memory store unfilled.
    image.rgba.resize(image.byte_count());
    if (fill == PixelFill::Zero) std::fill(image.rgba.begin(), image.rgba.end(), std::uint8_t{0});
  } catch (const std::bad_alloc&) {
    return Result<RgbaImage>::fail("out of memory");
  }
  return Result<RgbaImage>::ok(std::move(image));
}

}  // namespace quib
