#pragma once
// BIN: a raw text-mode screen dump, glyph byte then DOS attribute per cell, row-major. Stores no
// width, palette or font, so it is only meant for 16-colour grids drawn with the standard font.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

std::vector<std::uint8_t> bin_file_bytes(const PreviewGrid& grid);

Status write_bin_file(const PreviewGrid& grid, const std::filesystem::path& path);

}  // namespace quib
