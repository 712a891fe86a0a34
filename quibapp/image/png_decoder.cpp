// PNG: our own reader where it applies, libpng for the rest. libpng reports errors by longjmp, so
// the libpng calls live in read_png_pixels, which holds no C++ objects; everything it fills is owned
// by the caller.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "quibapp/image/png_chunks.h"
#include "quibapp/image/png_readers.h"

namespace quib {
namespace {

// Ancillary chunks (text, ICC profiles, ...) are never needed; kMaxPngChunkBytes caps what one may
// allocate.
constexpr png_uint_32 kMaxPngAncillaryChunks = 1000;

struct PngJob {
  ImageBytes input;
  std::size_t read_offset = 0;
  RgbaImage* image = nullptr;      // owned by the caller
  std::string* failure = nullptr;  // owned by the caller; set when our own checks refuse the image
  const ImageSizeListener* on_size = nullptr;
  char message[256] = {};
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp text) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > job->input.size() - job->read_offset) png_error(png, "the file ends early");
  std::memcpy(out, job->input.data() + job->read_offset, length);
  job->read_offset += length;
}

// libpng allocates some chunks read before the image data (text) at their declared length before
// reading them, so a few damaged bytes could ask for gigabytes. No chunk is longer than what is left
// of the file, and libpng refuses a file whose chunks before the image data run past its end anyway:
// refusing it here first changes nothing else.
bool chunks_before_image_data_fit(ImageBytes data) {
  constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
  std::size_t at = 8;
  while (data.size() - at >= 8) {
    if (std::memcmp(data.data() + at + 4, "IDAT", 4) == 0) return true;
    const std::uint32_t length = png_get_uint_32(data.data() + at);
    if (data.size() - at < kChunkOverhead || length > data.size() - at - kChunkOverhead) return false;
    at += kChunkOverhead + length;
  }
  return true;  // libpng reports what is missing
}

// The image data's total size, for the check that it can fill the rows.
std::uint64_t image_data_bytes(ImageBytes data) {
  constexpr std::size_t kChunkOverhead = 12;
  std::uint64_t total = 0;
  std::size_t at = 8;
  while (data.size() - at >= kChunkOverhead) {
    const std::uint32_t length = png_get_uint_32(data.data() + at);
    // A chunk holds no more than what is left of the file, whatever its length field says.
    const std::size_t present = std::min<std::size_t>(length, data.size() - at - kChunkOverhead);
    if (std::memcmp(data.data() + at + 4, "IDAT", 4) == 0) total += present;
    if (std::memcmp(data.data() + at + 4, "IEND", 4) == 0) break;
    if (length > present) break;
    at += kChunkOverhead + length;
  }
  return total;
}

// Run outside the setjmp frame so that their Results are destroyed before libpng can longjmp again.
bool fits_limit(PngJob* job, png_uint_32 width, png_uint_32 height) {
  auto fits = check_rgba_size(width, height);
  if (!fits) *job->failure = fits.error();
  return bool(fits);
}
bool allocate_output(PngJob* job, png_uint_32 width, png_uint_32 height) {
  auto image = allocate_rgba_image(width, height, *job->on_size);
  if (!image) {
    *job->failure = image.error();
    return false;
  }
  *job->image = std::move(image).value();
  return true;
}

// Returns false when libpng or our size check refused the file. Only plain data lives here.
bool read_png_pixels(png_structp png, png_infop info, PngJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, job, read_from_memory);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  png_set_chunk_cache_max(png, kMaxPngAncillaryChunks);
  // Colour management is not ours to do: samples are taken as stored, so no profile is checked.
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  // Before libpng sets up its row buffers for the size.
  if (!fits_limit(job, width, height)) return false;
  PngHeader header;
  header.width = width;
  header.height = height;
  header.bit_depth = static_cast<std::uint8_t>(bit_depth);
  header.color_type = static_cast<std::uint8_t>(color_type);
  header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // A file whose image data is too short to fill even the rows it declares is damaged; refusing it
  // here spares allocating and clearing a pixel buffer of up to 512 MiB for it.
  if (!png_image_data_can_fill(header, image_data_bytes(job->input))) {
    png_error(png, "the image data is too short for the image size");
  }

  // Every form to 8-bit RGBA: palettes and low grey depths expanded, tRNS to alpha, 16 bits
  // rounded to 8, grey copied to RGB, opaque forms given alpha 255.
  png_set_expand(png);
  if (bit_depth == 16) png_set_scale_16(png);
  if (!(color_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(color_type & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (png_get_rowbytes(png, info) != png_size_t{width} * 4) png_error(png, "unexpected row layout");
  if (!allocate_output(job, width, height)) return false;

  png_bytep pixels = job->image->rgba.data();
  const png_size_t stride = png_size_t{width} * 4;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels + y * stride, nullptr);
  }
  // The trailing chunks after the image data carry nothing we use, so they are not read.
  return true;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

Result<RgbaImage> decode_png_with_libpng(ImageBytes data, const ImageSizeListener& on_size) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    return Result<RgbaImage>::fail("PNG: not a PNG file");
  }
  if (!chunks_before_image_data_fit(data)) return Result<RgbaImage>::fail("PNG: the file ends early");
  RgbaImage image;
  std::string failure;
  PngJob job;
  job.input = data;
  job.image = &image;
  job.failure = &failure;
  job.on_size = &on_size;

  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, on_png_error, on_png_warning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.png || !reader.info) return Result<RgbaImage>::fail("PNG: out of memory");

  if (!read_png_pixels(reader.png, reader.info, &job)) {
    if (!failure.empty()) return Result<RgbaImage>::fail(failure);
    return Result<RgbaImage>::fail(std::string("PNG: ") + job.message);
  }
  return Result<RgbaImage>::ok(std::move(image));
}

Result<RgbaImage> decode_png(ImageBytes data, const ImageSizeListener& on_size) {
  if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0) {
    // Both readers announce the size from the same header; the listener hears it once.
    bool announced = false;
    const ImageSizeListener announce_once = [&](std::uint32_t width, std::uint32_t height) {
      if (announced || !on_size) return;
      announced = true;
      on_size(width, height);
    };
    // Our reader is stricter than libpng (every CRC, exact data length, chunk order). A file it
    // refuses goes to libpng, so that nothing libpng reads is lost; libpng then has the last word.
    if (auto decoded = decode_png_ourselves(data, announce_once); decoded && decoded->has_value()) {
      return std::move(*decoded);
    }
    return decode_png_with_libpng(data, announce_once);
  }
  return decode_png_with_libpng(data, on_size);
}

}  // namespace quib
