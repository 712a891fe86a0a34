// WebP through libwebp, lossy or lossless, decoded straight into our RGBA buffer once the header
// has told us the size. Of an animation the first frame is shown, placed on a transparent canvas.

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <string>

#include "quibapp/image/image_decoders.h"

namespace quib {
namespace {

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

struct WebPOutputGuard {
  WebPDecBuffer* buffer;
  ~WebPOutputGuard() { WebPFreeDecBuffer(buffer); }
};

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct IteratorGuard {
  WebPIterator* iter;
  ~IteratorGuard() { WebPDemuxReleaseIterator(iter); }
};

// Decodes one bitstream into a rectangle of the image (the whole image for a still file).
VP8StatusCode decode_into(const std::uint8_t* bytes, std::size_t size, RgbaImage& image, std::uint32_t left,
                          std::uint32_t top, std::uint32_t width, std::uint32_t height) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return VP8_STATUS_INVALID_PARAM;
  WebPOutputGuard guard{&config.output};
  const std::size_t stride = std::size_t{image.width} * 4;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.rgba.data() + top * stride + std::size_t{left} * 4;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = (height - 1) * stride + std::size_t{width} * 4;
  return WebPDecode(bytes, size, &config);
}

Result<RgbaImage> decode_first_frame(ImageBytes data, RgbaImage image) {
  const WebPData whole{data.data(), data.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&whole));
  if (!demux) return Result<RgbaImage>::fail("WebP: corrupt animation");
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
    return Result<RgbaImage>::fail("WebP: the animation has no frames");
  IteratorGuard guard{&frame};
  const auto left = static_cast<std::uint32_t>(frame.x_offset);
  const auto top = static_cast<std::uint32_t>(frame.y_offset);
  const auto width = static_cast<std::uint32_t>(frame.width);
  const auto height = static_cast<std::uint32_t>(frame.height);
  // The demuxer has checked that every frame lies inside the canvas; we rely on it for our writes.
  if (width == 0 || height == 0 || left + width > image.width || top + height > image.height) {
    return Result<RgbaImage>::fail("WebP: corrupt animation");
  }
  if (const VP8StatusCode status =
          decode_into(frame.fragment.bytes, frame.fragment.size, image, left, top, width, height);
      status != VP8_STATUS_OK) {
    return webp_failure(status);
  }
  // Blending onto the empty canvas keeps it transparent black where the frame is fully transparent.
  if (frame.blend_method == WEBP_MUX_BLEND) {
    for (std::uint32_t y = top; y < top + height; ++y) {
      std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + left) * 4;
      for (std::uint32_t x = 0; x < width; ++x, p += 4) {
        if (p[3] == 0) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return Result<RgbaImage>::ok(std::move(image));
}

}  // namespace

Result<RgbaImage> decode_webp(ImageBytes data, const ImageSizeListener& on_size) {
  WebPBitstreamFeatures features;
  if (const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
      status != VP8_STATUS_OK) {
    return webp_failure(status);
  }
  // For an animation these are the canvas size.
  auto image = allocate_rgba_image(static_cast<std::uint64_t>(features.width),
                                   static_cast<std::uint64_t>(features.height), on_size);
  if (!image) return image;
  if (features.has_animation) return decode_first_frame(data, std::move(image).value());
  RgbaImage& out = image.value();
  if (const VP8StatusCode status = decode_into(data.data(), data.size(), out, 0, 0, out.width, out.height);
      status != VP8_STATUS_OK) {
    return webp_failure(status);
  }
  return image;
}

}  // namespace quib
