/*
 * Turns a preview grid into a PNG file. The grid is drawn as an RGBA raster and encoded in memory
 * with libpng's simplified write API, and the bytes are handed to write_file_bytes. The path's
 * extension is checked first, so nothing is drawn or encoded for a name that does not end in .png
 * (in any letter case).
 */
#include "quibgui/app/export/png_export.h"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "quibgui/app/export/file_output.h"
#include "quibgui/app/export/preview_raster.h"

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

// An empty extension, or a bare dot as in "report.", gets the generic message; anything longer is
// quoted back to the user.
Status unsupported_extension(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (extension.size() <= 1)
    return Status::fail("The image format could not be determined from the file name");
  return Status::fail(fmt::format("The file extension {} was not recognized as an image format", extension));
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  using Bytes = Result<std::vector<std::uint8_t>>;
  // The width is capped at PNG_UINT_31_MAX / 4 so that a row of four bytes per pixel stays within
  // libpng's 31-bit limit. A pixel buffer whose size disagrees with the dimensions is refused
  // here, before libpng reads it.
  if (image.width == 0 || image.height == 0 || image.width > PNG_UINT_31_MAX / 4 ||
      image.height > PNG_UINT_31_MAX || image.rgba.size() != image.byte_count()) {
    return Bytes::fail(fmt::format("cannot encode a {}x{} image", image.width, image.height));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;

  // Text-mode pictures compress well; start small and grow to the size the encoder asks for.
  std::vector<std::uint8_t> out(image.rgba.size() / 8 + 4096);
  // There are at most two tries. When the buffer is too small, png_image_write_to_memory fails but
  // reports in `size` the bytes it needed, so the second try gets a buffer of exactly that size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    png_alloc_size_t size = out.size();
    if (png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
      out.resize(size);
      return Bytes::ok(std::move(out));
    }
    if (size <= out.size()) break;  // a real encoder error, not a short buffer
    // The failed attempt leaves libpng state and a warning-or-error flag in `png`; both are
    // cleared so the retry starts like the first.
    png_image_free(&png);
    png.warning_or_error = 0;
    out.resize(size);
  }
  // libpng leaves its reason in png.message, which is copied out before png_image_free; an empty
  // message falls back to a fixed text.
  std::string message = png.message[0] != '\0' ? png.message : "PNG encoding failed";
  png_image_free(&png);
  return Bytes::fail(std::move(message));
}

Status export_preview_image(const PreviewGrid& grid, const std::filesystem::path& path) {
  if (!names_png(path)) return unsupported_extension(path);
  auto png = encode_png(preview_to_color_image(grid));
  if (!png) return Status::fail(png.error());
  return write_file_bytes(path, png.value());
}

}  // namespace quib
