/*
 * Assembles a whole XBIN file in memory: an 11-byte header with 16-bit little-endian sizes, a
 * 48-byte palette, the grid's font bank and two bytes per cell. The palette and the index-to-slot
 * map come from xbin_palette, and the same map feeds both the non-blink decision and
 * append_text_mode_cells. write_xbin_file writes the bytes only once they are complete.
 */
#include "quibapp/export/xbin_writer.h"

#include <fmt/format.h>

#include <limits>

#include "quibcore/model/output_profile.h"
#include "quibapp/export/cell_bytes.h"
#include "quibapp/export/grid_font.h"
#include "quibapp/export/xbin_palette.h"
#include "quibapp/io/atomic_file.h"

namespace quib {
namespace {

constexpr std::uint8_t XBIN_FONT_HEIGHT = 16;
constexpr std::uint8_t XBIN_EOF = 0x1A;

// Low byte first; callers pass values already checked to fit 16 bits, e.g. 300 gives 0x2C then
// 0x01.
void append_u16(std::vector<std::uint8_t>& out, std::uint64_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Visits cells row by row with blanks for missing cells, and stops at the first match.
template <class Predicate>
bool any_cell(const PreviewGrid& grid, Predicate predicate) {
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      if (predicate(cell_or_blank(grid, x, y))) return true;
    }
  }
  return false;
}

// Bright backgrounds need the non-blink flag, or viewers show them as blinking dark ones. A 16-colour
// grid decides from its background indices as stored; a reduced grid from the slots it ended up with.
bool needs_non_blink(const PreviewGrid& grid, const XbinPalette& palette, bool reduced) {
  // A reduced grid tests bit 0x80 of the attribute built from the mapped slots, since a 256-colour
  // index says nothing of which slot it landed in.
  if (reduced) {
    return any_cell(
        grid, [&](const PreviewCell& c) { return (slot_attribute(c, palette.slot_of_index) & 0x80) != 0; });
  }
  // In 16-colour mode, background indices 8 to 15 are the bright ones.
  return any_cell(grid, [](const PreviewCell& c) { return c.bg_index >= 8; });
}

}  // namespace

Result<XbinFile> xbin_file_bytes(const PreviewGrid& grid, std::uint8_t color_mode) {
  // 65535 cells per side, the largest value the 16-bit size fields hold.
  constexpr std::uint64_t max_side = std::numeric_limits<std::uint16_t>::max();
  if (grid.width > max_side || grid.height > max_side) {
    return Result<XbinFile>::fail(fmt::format("XBIN cannot store a grid of {}x{} cells (at most {} per side)",
                                              grid.width, grid.height, max_side));
  }

  // Every mode from ANSI_256 up is reduced; lower modes use the VGA palette unchanged.
  const bool reduced = color_mode >= COLOR_MODE_ANSI_256;
  const XbinPalette palette = reduced ? reduce_to_xbin_palette(grid) : vga_xbin_palette();
  const bool non_blink = needs_non_blink(grid, palette, reduced);

  XbinFile file;
  // Mode 4 takes precedence for the kind, even for a grid that was also reduced.
  file.kind = grid.mode4 ? XbinKind::Mode4Font : reduced ? XbinKind::Reduced256 : XbinKind::Palette16;
  std::vector<std::uint8_t>& out = file.bytes;
  // "XBIN" and the 0x1A byte are the first 5 of the 11 header bytes; width, height, font height
  // and flags fill the other 6.
  out = {'X', 'B', 'I', 'N', XBIN_EOF};
  // Only a size hint; the vector still grows if the estimate falls short.
  out.reserve(XBIN_HEADER_BYTES + XBIN_PALETTE_BYTES + FONT_BANK_BYTES + grid.width * grid.height * 2);
  append_u16(out, grid.width);
  append_u16(out, grid.height);
  out.push_back(XBIN_FONT_HEIGHT);
  out.push_back(
      static_cast<std::uint8_t>(XBIN_FLAG_PALETTE | XBIN_FLAG_FONT | (non_blink ? XBIN_FLAG_NON_BLINK : 0)));
  // The palette stores 6-bit VGA DAC values.
  for (const XbinSlotColor& slot : palette.slots) {
    // Shifting right by 2 maps 0..255 onto 0..63, e.g. 255 becomes 63 and 128 becomes 32.
    for (std::uint8_t channel : slot) out.push_back(static_cast<std::uint8_t>(channel >> 2));
  }
  // The font is always embedded, for 16-colour grids too, which matches the font flag always set
  // above.
  const FontBank& font = grid_font(grid);
  out.insert(out.end(), font.begin(), font.end());
  append_text_mode_cells(out, grid, palette.slot_of_index);
  return Result<XbinFile>::ok(std::move(file));
}

// Nothing is written when encoding fails, and a write error is passed on without a prefix.
Result<XbinKind> write_xbin_file(const PreviewGrid& grid, std::uint8_t color_mode,
                                 const std::filesystem::path& path) {
  auto file = xbin_file_bytes(grid, color_mode);
  if (!file) return Result<XbinKind>::fail(file.error());
  if (auto written = write_file_atomically(path, file.value().bytes); !written) {
    return Result<XbinKind>::fail(written.error());
  }
  return Result<XbinKind>::ok(file.value().kind);
}

}  // namespace quib
