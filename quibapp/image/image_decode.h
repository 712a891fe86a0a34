#pragma once
// Loading a source image: PNG, JPEG, BMP, GIF or WebP decoded to 8-bit RGBA.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "quibcore/util/result.h"
#include "quibcore/util/rgba_image.h"

namespace quib {

// No decode allocates more than this for the pixels (width * height * 4); larger images are refused
// from their header before any pixel buffer exists. Files larger than this are refused unread.
inline constexpr std::size_t kImageAllocationLimit = std::size_t{512} * 1024 * 1024;

// True when the extension, ASCII-lowercased, is png, jpg, jpeg, bmp, gif or webp.
bool is_supported_image_path(const std::filesystem::path& path);

// Told the size of the image being decoded once its header has passed the size limit, just before the
// pixel buffer is allocated, so that a caller can prepare for the stages that follow while the
// pixels decode. Called at most once per decode; it must not throw.
using ImageSizeListener = std::function<void(std::uint32_t width, std::uint32_t height)>;

// Decodes the file with the decoder its extension names (the content is not sniffed). Every bit depth,
// palette and alpha form becomes 8-bit RGBA; an animated GIF gives its first frame. On failure the
// message reads "Failed to open image: <reason>".
Result<RgbaImage> decode_image(const std::filesystem::path& path, const ImageSizeListener& on_size = {});

}  // namespace quib
