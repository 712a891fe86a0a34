#pragma once
// The CP437 bank: the IBM VGA 8x16 text-mode font, compiled in as a text asset and decoded once.

#include <string_view>

#include "quibcore/fonts/font_bank.h"
#include "quibcore/util/result.h"

namespace quib {

// Decodes a bank written as byte literals ("$7E", "0x7E" or "7E") separated by commas and
// whitespace. Fails with the message that names the first fault; exactly 4096 literals are needed.
Result<FontBank> parse_font_bank_text(std::string_view text);

// The CP437 bank, decoded from the built-in asset on first call. A broken asset stops the program:
// it is built-in data, no user input reaches it.
const FontBank& cp437_font_8x16();

}  // namespace quib
