#pragma once
// CP437 as text: the IBM PC code page 437 glyph of every byte as a Unicode character, the control
// range 0x01-0x1F and 0x7F shown as the graphic symbols the VGA ROM draws for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// The character the byte shows on screen; 0x00 shows as a blank, as the writers store it.
char32_t cp437_to_unicode(std::uint8_t code);

// `utf8` as CP437 bytes, one per character; nothing when it is not valid UTF-8 or holds a
// character that CP437 cannot show (control characters included).
std::optional<std::string> cp437_from_utf8(std::string_view utf8);

}  // namespace quib
