#pragma once
// The two palettes of the output profiles: the 16-colour VGA text-mode palette and the 256-colour
// terminal palette (VGA, 6x6x6 cube, grey ramp).

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace quib {

struct PaletteEntry {
  std::uint64_t index = 0;  // slot number, equal to the entry's position
  std::uint32_t rgba = 0;   // R | G << 8 | B << 16 | A << 24: bytes R, G, B, A in memory, A = 255
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool bright = false;  // VGA slots 8 to 15 only
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// rgba is written as R | G << 8 | B << 16 | A << 24 and read back as bytes R, G, B, A.
static_assert(std::endian::native == std::endian::little, "palette colours are stored little-endian");

using Palette = std::vector<PaletteEntry>;

// Packed 8-bit RGB of the entry (the rgba value without its alpha byte).
constexpr std::uint32_t entry_rgb(const PaletteEntry& e) { return e.rgba & 0x00FFFFFFu; }

// The entry's colour as the four bytes R, G, B, A.
constexpr std::array<std::uint8_t, 4> rgba_bytes(const PaletteEntry& e) { return {e.r, e.g, e.b, 0xFF}; }

PaletteEntry make_palette_entry(std::uint64_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                bool bright);

// Built once on first use; the references stay valid for the life of the program.
const Palette& vga16_palette();
const Palette& ansi256_palette();

// The VGA palette for colour modes 0 and 1, the 256-colour palette for 2 and above.
const Palette& palette_for_profile(std::uint8_t color_mode);

// luma of the entry's colour (0 to 255), or 0 when the index is outside the palette.
float palette_luma(std::span<const PaletteEntry> palette, std::uint64_t index);

}  // namespace quib
