#include "quibapp/export/png_export.h"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "quibapp/export/preview_raster.h"
#include "quibapp/io/atomic_file.h"

namespace quib {
namespace {

std::string lowercase_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool names_png(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return lowercase_ascii(extension) == ".png";
}

Status unsupported_extension(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (extension.size() <= 1)
    return Status::fail("The image format could not be determined from the file name");
  return Status::fail(fmt::format("The file extension {} was not recognized as an image format", extension));
}

constexpr std::string_view PNG_ENCODE_FAILED = "PNG encoding failed";

// A preview is a few glyph shapes repeated: zlib level 3 with every row filtered against the one above
// keeps most of the gain of the default level at a fraction of its time (a 500x500-cell preview is
// 4000x8000 pixels).
constexpr int PNG_COMPRESSION_LEVEL = 3;
constexpr int PNG_ROW_FILTER = PNG_FILTER_UP;

struct PngOutput {
  std::vector<std::uint8_t> bytes;
  char error[256] = {};
};

// libpng's error handler must not return; it leaves write_png_stream through its jump buffer.
[[noreturn]] void fail_png_write(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(output->error, sizeof output->error, "%s", message);
  png_longjmp(png, 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

void append_png_bytes(png_structp png, png_bytep data, std::size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  bool stored = false;
  try {
    output->bytes.insert(output->bytes.end(), data, data + length);
    stored = true;
  } catch (const std::bad_alloc&) {
  }
  // Raised outside the handler: no exception may be live when libpng jumps.
  if (!stored) png_error(png, "out of memory");
}

void write_png_rows(png_structp png, const RgbaImage& image) {
  const std::size_t stride = image.width * 4;
  for (std::size_t y = 0; y < image.height; ++y) png_write_row(png, image.rgba.data() + y * stride);
}

// An error inside libpng jumps back into this frame, so it holds nothing with a destructor and
// changes no local after setjmp.
bool write_png_stream(png_structp png, png_infop info, const RgbaImage& image, PngOutput& output) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &output, append_png_bytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_compression_level(png, PNG_COMPRESSION_LEVEL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ROW_FILTER);
  png_write_info(png, info);
  write_png_rows(png, image);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  using Bytes = Result<std::vector<std::uint8_t>>;
  if (image.width == 0 || image.height == 0 || image.width > PNG_UINT_31_MAX / 4 ||
      image.height > PNG_UINT_31_MAX || image.rgba.size() != image.byte_count()) {
    return Bytes::fail(fmt::format("cannot encode a {}x{} image", image.width, image.height));
  }
  PngOutput output;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, fail_png_write, ignore_png_warning);
  if (png == nullptr) return Bytes::fail(std::string(PNG_ENCODE_FAILED));
  png_infop info = png_create_info_struct(png);
  const bool written = info != nullptr && write_png_stream(png, info, image, output);
  png_destroy_write_struct(&png, &info);
  if (!written) return Bytes::fail(output.error[0] != '\0' ? std::string(output.error) : std::string(PNG_ENCODE_FAILED));
  return Bytes::ok(std::move(output.bytes));
}

Status check_png_file_name(const std::filesystem::path& path) {
  if (!names_png(path)) return unsupported_extension(path);
  return Status::ok(Done{});
}

Status export_preview_image(const PreviewGrid& grid, const std::filesystem::path& path) {
  if (Status named = check_png_file_name(path); !named) return named;
  auto png = encode_png(preview_to_color_image(grid));
  if (!png) return Status::fail(png.error());
  return write_file_atomically(path, png.value());
}

}  // namespace quib
