// WebP through libwebp, lossy or lossless, decoded straight into our RGBA buffer once the header
// has told us the size.

#include <webp/decode.h>

#include <string>

#include "quibgui/app/image/image_decoders.h"

namespace quib {
namespace {

// Short texts for libwebp's status codes. VP8_STATUS_OK and any value not listed fall through to
// "unknown error".
const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "corrupt data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends early";
    case VP8_STATUS_OK: break;
  }
  return "unknown error";
}

Result<RgbaImage> webp_failure(VP8StatusCode status) {
  return Result<RgbaImage>::fail(std::string("WebP: ") + status_text(status));
}

// Releases whatever libwebp attached to the output buffer, on every return after decoding is set
// up. With external memory, the RGBA pixels themselves remain owned by our image.
struct WebPOutputGuard {
  WebPDecBuffer* buffer;
  ~WebPOutputGuard() { WebPFreeDecBuffer(buffer); }
};

}  // namespace

Result<RgbaImage> decode_webp(ImageBytes data) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Result<RgbaImage>::fail("WebP: library version mismatch");
  // WebPGetFeatures reads only the headers, filling in the width, the height and the animation
  // flag without decoding any pixels.
  if (const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &config.input);
      status != VP8_STATUS_OK) {
    return webp_failure(status);
  }
  if (config.input.has_animation) {
    return Result<RgbaImage>::fail("WebP: animated WebP files are not supported");
  }
  // A failure from allocate_rgba_image is returned as it stands, so its message carries no "WebP:
  // " prefix.
  auto image = allocate_rgba_image(static_cast<std::uint64_t>(config.input.width),
                                   static_cast<std::uint64_t>(config.input.height));
  if (!image) return image;
  RgbaImage& out = image.value();

  WebPOutputGuard guard{&config.output};
  config.output.colorspace = MODE_RGBA;
  // With is_external_memory set, libwebp decodes into out.rgba instead of allocating its own
  // buffer. The stride is four bytes per pixel with no row padding, and size bounds how much it
  // may write.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.rgba.data();
  config.output.u.RGBA.stride = static_cast<int>(out.width * 4);
  config.output.u.RGBA.size = out.rgba.size();
  if (const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config); status != VP8_STATUS_OK) {
    return webp_failure(status);
  }
  return image;
}

}  // namespace quib
