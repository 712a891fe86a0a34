#pragma once
// 16-colour ANSI art (DOS blink or iCE bright backgrounds): CP437 glyph bytes between SGR sequences,
// CR LF line ends, no SAUCE record and no end-of-file marker.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

// VGA colour number (black, blue, green, cyan, red, magenta, brown, grey) to SGR colour number.
inline constexpr std::array<int, 8> VGA_TO_SGR{0, 4, 2, 6, 1, 5, 3, 7};

inline constexpr std::uint64_t ANSI16_MAX_COLUMNS = 80;
inline constexpr std::string_view ANSI16_WIDTH_ERROR = "ANSI save is intended for 80 columns or less";

// The whole file, or the width error for a grid wider than 80 columns.
Result<std::vector<std::uint8_t>> ansi16_file_bytes(const PreviewGrid& grid);

// Writes the file; a grid wider than 80 columns is refused before the destination is touched.
Status write_ansi16_file(const PreviewGrid& grid, const std::filesystem::path& path);

}  // namespace quib
