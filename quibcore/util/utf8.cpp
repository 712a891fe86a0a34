/*
 * Decodes one UTF-8 code point at a position and encodes one back to bytes. decode_utf8_at picks
 * the sequence form from its lead byte, folds six bits from each continuation byte, and rejects
 * truncated, overlong, surrogate and out-of-range results as malformed, reporting the lead byte
 * with length one.
 */
#include "quibcore/util/utf8.h"

#include <algorithm>
#include <array>

namespace quib {
namespace {

// Lead bytes of multi-byte UTF-8 sequences: which bits identify them, which carry the code point,
// and the smallest code point each length may encode (anything smaller is an overlong form).
struct Utf8Lead {
  unsigned char mask;
  unsigned char tag;
  std::size_t length;
  char32_t min;
};
// Example: lead 0xC3 masked with 0xE0 gives 0xC0, so it starts a two-byte form.
constexpr std::array<Utf8Lead, 3> UTF8_LEADS{
    {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}}};

}  // namespace

Utf8Char decode_utf8_at(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // pos must lie inside s.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  const Utf8Char malformed{lead, 1, false};
  const auto form = std::find_if(UTF8_LEADS.begin(), UTF8_LEADS.end(),
                                 [&](const Utf8Lead& l) { return (lead & l.mask) == l.tag; });
  if (form == UTF8_LEADS.end() || pos + form->length > s.size()) return malformed;
  // Clearing the mask bits keeps the payload: 0xC3 leaves 0x03, and with continuation 0xA9 the
  // result is 0xE9.
  char32_t code = lead & static_cast<unsigned char>(~form->mask);
  for (std::size_t i = 1; i < form->length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return malformed;
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < form->min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return malformed;
  return {code, form->length, true};
}

void append_utf8(std::string& out, char32_t c) {
  // The byte count follows the same thresholds that the decoder's min values enforce.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quib
