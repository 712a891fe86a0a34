/*
 * Defines the CP437 glyph codes the passes test, predicates for half blocks and shades, and a
 * normaliser that puts a glyph and colour pair into a canonical form. Unless unrestricted, the
 * normaliser swaps the pair when the background is brighter, for glyphs other than half blocks. It
 * also moves a background index of 8 or more into the foreground or masks it down. Space and full
 * block are then reduced to a single-colour form.
 */
#pragma once
// Stand-in for the converter's cell assignment rules until that code is merged; same names and
// behaviour, removed on merge.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/color/palette.h"

namespace quib {

struct CellAssignment {
  std::uint8_t code = 0x20;
  std::size_t fg = 0;
  std::size_t bg = 0;
  friend bool operator==(const CellAssignment&, const CellAssignment&) = default;
};

inline constexpr std::uint8_t CODE_SPACE = 0x20;
inline constexpr std::uint8_t CODE_LIGHT_SHADE = 0xB0;
inline constexpr std::uint8_t CODE_MEDIUM_SHADE = 0xB1;
inline constexpr std::uint8_t CODE_DARK_SHADE = 0xB2;
inline constexpr std::uint8_t CODE_FULL_BLOCK = 0xDB;
inline constexpr std::uint8_t CODE_LOWER_HALF = 0xDC;
inline constexpr std::uint8_t CODE_LEFT_HALF = 0xDD;
inline constexpr std::uint8_t CODE_RIGHT_HALF = 0xDE;
inline constexpr std::uint8_t CODE_UPPER_HALF = 0xDF;

// Both predicates rely on the half blocks (0xDC to 0xDF) and the shades (0xB0 to 0xB2) having
// consecutive codes.
constexpr bool is_half_block(std::uint8_t code) { return code >= CODE_LOWER_HALF && code <= CODE_UPPER_HALF; }
constexpr bool is_shade(std::uint8_t code) { return code >= CODE_LIGHT_SHADE && code <= CODE_DARK_SHADE; }

inline std::uint8_t invert_code_for_swap(std::uint8_t code) {
  switch (code) {
    case CODE_SPACE: return CODE_FULL_BLOCK;
    case CODE_FULL_BLOCK: return CODE_SPACE;
    case CODE_LIGHT_SHADE: return CODE_DARK_SHADE;
    case CODE_DARK_SHADE: return CODE_LIGHT_SHADE;
    // Medium shade, half blocks and every other glyph are returned unchanged.
    default: return code;
  }
}

inline CellAssignment normalize_cell_assignment(std::uint8_t code, std::size_t fg, std::size_t bg,
                                                std::span<const PaletteEntry> palette, bool unrestricted) {
  CellAssignment a{code, fg, bg};
  if (!unrestricted) {
    // Example: a light shade with fg 1 and a brighter bg 7 becomes a dark shade with fg 7 and bg
    // 1.
    if (!is_half_block(a.code) && palette_luma(palette, bg) > palette_luma(palette, fg)) {
      a = {invert_code_for_swap(a.code), bg, fg};
    }
    // When the foreground cannot take the bright index, the background keeps only its low 3 bits,
    // so bg 12 becomes 4. Otherwise the swap moves the bright index into the foreground.
    if (a.bg >= 8) {
      if (is_half_block(a.code) || a.fg >= 8) {
        a.bg &= 7;
      } else {
        a = {invert_code_for_swap(a.code), a.bg, a.fg};
      }
    }
  }
  // This reduction also runs when unrestricted. A space with bg 0 but a nonzero fg becomes a full
  // block in that fg.
  if (a.code == CODE_SPACE) {
    return a.bg != 0 ? CellAssignment{CODE_SPACE, 0, a.bg}
                     : (a.fg != 0 ? CellAssignment{CODE_FULL_BLOCK, a.fg, 0} : CellAssignment{CODE_SPACE, 0, 0});
  }
  if (a.code == CODE_FULL_BLOCK) {
    return a.fg != 0 ? CellAssignment{CODE_FULL_BLOCK, a.fg, 0}
                     : (a.bg != 0 ? CellAssignment{CODE_SPACE, 0, a.bg} : CellAssignment{CODE_FULL_BLOCK, 0, 0});
  }
  return a;
}

}  // namespace quib
