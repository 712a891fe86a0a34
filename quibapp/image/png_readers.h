#pragma once
// The two PNG readers behind decode_png: our own for 8-bit non-interlaced images, which most files
// are, and libpng for everything else. Declared apart so that tests can hold them to the same
// pixels.

#include <optional>

#include "quibapp/image/image_decoders.h"

namespace quib {

// Our reader: the image, or the reason the file is damaged, or nothing when the file is one it
// leaves to libpng (see walk_png_chunks). It checks every chunk's CRC, refuses image data that
// inflates to more or less than the rows need, and gives libpng's pixels for every file it accepts:
// samples as stored, tRNS as alpha, grey copied to RGB, opaque forms with alpha 255. The image is
// decoded inside its own pixel buffer, which is one pixel row longer while decoding (and for RGBA
// also one byte per row).
std::optional<Result<RgbaImage>> decode_png_ourselves(ImageBytes data, const ImageSizeListener& on_size = {});

// libpng with our limits, for any PNG.
Result<RgbaImage> decode_png_with_libpng(ImageBytes data, const ImageSizeListener& on_size = {});

}  // namespace quib
