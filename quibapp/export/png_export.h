#pragma once
// Saving the preview picture as an image file. The format comes from the file name's extension;
// PNG is the one format written.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"
#include "quibcore/util/rgba_image.h"

namespace quib {

// Encodes an 8-bit RGBA image as a PNG stream, or says why the encoder refused.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Refuses a file name whose extension (any case) does not name PNG, before anything is written.
Status check_png_file_name(const std::filesystem::path& path);

// Draws the grid with preview_to_color_image and writes it in the format named by the extension of
// `path` (case-insensitive). A missing or unknown extension is an error; the file is then not created.
Status export_preview_image(const PreviewGrid& grid, const std::filesystem::path& path);

}  // namespace quib
