#pragma once
// XBIN: header, 16-colour palette, 8x16 font bank and glyph/attribute cells, uncompressed and
// without a SAUCE record. Every grid can be saved this way: the embedded font keeps Mode 4 glyphs
// and a 256-colour grid gets a palette of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

inline constexpr std::size_t XBIN_HEADER_BYTES = 11;
inline constexpr std::size_t XBIN_PALETTE_BYTES = 48;
inline constexpr std::uint8_t XBIN_FLAG_PALETTE = 0x01;
inline constexpr std::uint8_t XBIN_FLAG_FONT = 0x02;
inline constexpr std::uint8_t XBIN_FLAG_NON_BLINK = 0x08;

// Which kind of XBIN was written; the save message names it.
enum class XbinKind {
  Mode4Font,   // a Mode 4 grid with its font bank
  Palette16,   // a 16-colour grid with the VGA palette
  Reduced256,  // a 256-colour grid reduced to 16 colours of its own
};

struct XbinFile {
  std::vector<std::uint8_t> bytes;
  XbinKind kind = XbinKind::Palette16;
};

// The whole file for a grid converted under `color_mode` (2 = 256 colours, else 16). Fails only for
// a grid too large for the 16-bit size fields.
Result<XbinFile> xbin_file_bytes(const PreviewGrid& grid, std::uint8_t color_mode);

Result<XbinKind> write_xbin_file(const PreviewGrid& grid, std::uint8_t color_mode,
                                 const std::filesystem::path& path);

}  // namespace quib
