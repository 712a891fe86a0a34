#pragma once
// The built-in bank of Mode 4: CP437 with slots 0x80..0xAF replaced by 48 generated shapes
// (bands, bars, corners, diagonals, diamonds, dithers, ellipses).

#include <array>
#include <cstdint>

#include "quibcore/fonts/font_bank.h"

namespace quib {

inline constexpr std::uint8_t FIRST_GENERATED_GLYPH = 0x80;
inline constexpr std::size_t GENERATED_GLYPH_COUNT = 48;

using GlyphRows = std::array<std::uint8_t, FONT_GLYPH_HEIGHT>;

// The row bytes of generated shape `index` (0..47), the glyph stored at slot 0x80 + index.
GlyphRows generated_glyph_rows(std::size_t index);

// Built once, on first call, from the CP437 bank.
const FontBank& xbin_custom_font_8x16();

// The bank a grid without a loaded font is drawn and saved with.
const FontBank& preview_font_bytes(bool mode4);

}  // namespace quib
