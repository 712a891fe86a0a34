#pragma once
// An 8x16 font bank: 256 glyphs of 16 row bytes each, most significant bit leftmost.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quib {

inline constexpr std::size_t FONT_GLYPH_COUNT = 256;
inline constexpr std::size_t FONT_GLYPH_HEIGHT = 16;
inline constexpr std::size_t FONT_BANK_BYTES = FONT_GLYPH_COUNT * FONT_GLYPH_HEIGHT;

using FontBank = std::array<std::uint8_t, FONT_BANK_BYTES>;

// Banks travel between the UI and the worker as shared read-only values.
using SharedFontBank = std::shared_ptr<const FontBank>;

}  // namespace quib
