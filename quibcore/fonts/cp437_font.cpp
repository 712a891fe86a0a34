/*
 * Turns the built-in text asset into a 4096-byte font bank. parse_font_bank_text walks the text
 * token by token; strip_prefix drops a "$" or "0x" prefix from each token, parse_hex_byte turns it
 * into one byte, and the bytes fill the bank in order. cp437_font_8x16 runs the parse once, inside
 * a function-local static, and calls stop_program when the parse fails, so a caller never receives
 * a partly filled bank.
 */
#include "quibcore/fonts/cp437_font.h"

#include <cstdio>
#include <cstdlib>

namespace quib {
namespace {

// The included file supplies the literal itself; the semicolon on its own line closes the
// declaration.
constexpr std::string_view CP437_FONT_ASSET =
#include "quibcore/fonts/cp437_font_8x16.inc"
    ;

bool is_separator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One literal without its prefix: hexadecimal digits whose value fits a byte.
bool parse_hex_byte(std::string_view digits, std::uint8_t& out) {
  if (digits.empty()) {
    return false;
  }
  unsigned value = 0;
  for (char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
    // The check runs after each digit, so "100" fails at its third digit, while leading zeros are
    // accepted: "000FF" stays 0 until the last two digits and ends at 255.
    if (value > 0xFF) {
      return false;
    }
  }
  out = static_cast<std::uint8_t>(value);
  return true;
}

std::string_view strip_prefix(std::string_view piece) {
  if (piece.starts_with('$')) {
    return piece.substr(1);
  }
  // Only one prefix is removed, so "$0x7E" becomes "0x7E" and then fails on the 'x'.
  if (piece.starts_with("0x") || piece.starts_with("0X")) {
    return piece.substr(2);
  }
  return piece;
}

[[noreturn]] void stop_program(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

}  // namespace

Result<FontBank> parse_font_bank_text(std::string_view text) {
  FontBank bank{};
  std::size_t count = 0;
  std::size_t pos = 0;
  // A token runs to the next separator or the end of the text. An empty text stores nothing and
  // fails the final count check.
  while (pos < text.size()) {
    if (is_separator(text[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && !is_separator(text[end])) {
      ++end;
    }
    std::uint8_t byte = 0;
    if (!parse_hex_byte(strip_prefix(text.substr(pos, end - pos)), byte)) {
      return Result<FontBank>::fail("invalid CP437 font byte");
    }
    // The check comes before the store, so a 4097th literal returns an error instead of indexing
    // past the array.
    if (count == bank.size()) {
      return Result<FontBank>::fail("CP437 font asset has more than 4096 bytes");
    }
    bank[count++] = byte;
    pos = end;
  }
  if (count != bank.size()) {
    return Result<FontBank>::fail("CP437 font asset must contain exactly 4096 bytes");
  }
  return Result<FontBank>::ok(bank);
}

const FontBank& cp437_font_8x16() {
  static const FontBank bank = [] {
    auto decoded = parse_font_bank_text(CP437_FONT_ASSET);
    if (!decoded) {
      stop_program(decoded.error());
    }
    return decoded.value();
  }();
  return bank;
}

}  // namespace quib
