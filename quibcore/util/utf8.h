#pragma once
// UTF-8, one character at a time: decoding that reports malformed bytes instead of skipping them,
// and encoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace quib {

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The character starting at `pos`; a malformed, overlong or surrogate sequence decodes as its first
// byte, invalid, length 1.
Utf8Char decode_utf8_at(std::string_view s, std::size_t pos);

// Appends `c` as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace quib
