/*
 * Produces the picker label for a CP437 code. It first makes a linear search of the table of named
 * glyphs and falls back to a formatted number only when the code is not in the table.
 */
#include "quibcore/fonts/glyph_labels.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace quib {
namespace {

struct FixedLabel {
  std::uint8_t code;
  std::string_view label;
};

// Names padded to a common width so the glyphs line up in a list.
constexpr std::array<FixedLabel, 11> FIXED_LABELS{{
    {0x20, "032 SPACE"},
    {0x16, "022 BAR          \u25AC"},
    {0xB0, "176 LIGHT SHADE  \u2591"},
    {0xB1, "177 MEDIUM SHADE \u2592"},
    {0xB2, "178 DARK SHADE   \u2593"},
    {0xDB, "219 FULL BLOCK   \u2588"},
    {0xDC, "220 LOWER HALF   \u2584"},
    {0xDD, "221 LEFT HALF    \u258C"},
    {0xDE, "222 RIGHT HALF   \u2590"},
    {0xDF, "223 UPPER HALF   \u2580"},
    {0xFA, "250 DOT          \u00B7"},
}};

}  // namespace

std::string cp437_combo_label(std::uint8_t code) {
  for (const FixedLabel& fixed : FIXED_LABELS) {
    if (fixed.code == code) {
      return std::string(fixed.label);
    }
  }
  // 16 bytes fit the longest fallback, "126 ASCII '~'" (13 characters), plus the terminator.
  char text[16];
  // 0x20 falls outside this range because the table names it. 0x7F and everything from 0x80 up
  // take the hex form, for example 200 gives "200 0xC8".
  if (code >= 0x21 && code <= 0x7E) {
    std::snprintf(text, sizeof text, "%03u ASCII '%c'", unsigned{code}, static_cast<char>(code));
  } else {
    std::snprintf(text, sizeof text, "%03u 0x%02X", unsigned{code}, unsigned{code});
  }
  return text;
}

}  // namespace quib
