#pragma once
// The per-format decoders behind decode_image. Each takes the whole file and returns the image or
// the reason it could not (without the "Failed to open image: " prefix).

#include <cstdint>
#include <span>
#include <string>

#include "quibcore/util/result.h"
#include "quibcore/util/rgba_image.h"
#include "quibapp/image/image_decode.h"

namespace quib {

using ImageBytes = std::span<const std::uint8_t>;

Result<RgbaImage> decode_png(ImageBytes data, const ImageSizeListener& on_size = {});
Result<RgbaImage> decode_jpeg(ImageBytes data, const ImageSizeListener& on_size = {});
Result<RgbaImage> decode_gif(ImageBytes data, const ImageSizeListener& on_size = {});
Result<RgbaImage> decode_webp(ImageBytes data, const ImageSizeListener& on_size = {});
Result<RgbaImage> decode_bmp(ImageBytes data, const ImageSizeListener& on_size = {});

// Refuses an empty size or one whose RGBA buffer would exceed kImageAllocationLimit.
Status check_rgba_size(std::uint64_t width, std::uint64_t height);

// Whether a new pixel buffer starts as zeros, or as whatever its memory held: for a decoder that
// writes every byte before anyone reads one.
enum class PixelFill { Zero, Overwritten };

// An image of the given size with its pixel buffer allocated (zero-filled unless `fill` says the
// decoder overwrites it), or the reason when the size is empty or the buffer would exceed
// kImageAllocationLimit. Decoders call this with the dimensions from the header, before decoding
// any pixel data; `on_size` hears of a size that fits before the buffer is allocated.
Result<RgbaImage> allocate_rgba_image(std::uint64_t width, std::uint64_t height,
                                      const ImageSizeListener& on_size = {},
                                      PixelFill fill = PixelFill::Zero);

}  // namespace quib
