#pragma once
// 256-colour ANSI art: CP437 glyph bytes between xterm 256-colour SGR sequences, CR LF line ends
// for grids narrower than 80 columns, no SAUCE record and no end-of-file marker.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

// The whole file; any width is accepted.
std::vector<std::uint8_t> ansi256_file_bytes(const PreviewGrid& grid);

Status write_ansi256_file(const PreviewGrid& grid, const std::filesystem::path& path);

}  // namespace quib
