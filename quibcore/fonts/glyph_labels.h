#pragma once
// The text a CP437 code is shown with in the glyph pickers of the tool windows.

#include <cstdint>
#include <string>

namespace quib {

// "219 FULL BLOCK   █" for the named block glyphs, "065 ASCII 'A'" for printable ASCII,
// "128 0x80" for anything else. UTF-8.
std::string cp437_combo_label(std::uint8_t code);

}  // namespace quib
