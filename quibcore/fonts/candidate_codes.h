#pragma once
// The glyph codes Mode 4 tries, ascending without duplicates; on equal scores the earlier code
// wins. The lists are fixed, so they are built at compile time.

#include <array>
#include <cstdint>
#include <span>

namespace quib {
namespace candidate_codes_detail {

// Space, dot, bar, the three shades, full block and the four half blocks.
inline constexpr std::array<std::uint8_t, 11> BASE_CODES{0x20, 0xFA, 0x16, 0xB0, 0xB1, 0xB2,
                                                         0xDB, 0xDF, 0xDC, 0xDD, 0xDE};

struct CodeSet {
  std::array<bool, 256> member{};
  std::size_t count = 0;
};

constexpr CodeSet base_codes_and_range(unsigned first, unsigned last) {
  CodeSet set;
  for (std::uint8_t code : BASE_CODES) {
    set.member[code] = true;
  }
  for (unsigned code = first; code <= last; ++code) {
    set.member[code] = true;
  }
  for (bool m : set.member) {
    set.count += m ? 1 : 0;
  }
  return set;
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> ascending(const CodeSet& set) {
  std::array<std::uint8_t, N> codes{};
  std::size_t n = 0;
  for (unsigned code = 0; code < 256; ++code) {
    if (set.member[code]) {
      codes[n++] = static_cast<std::uint8_t>(code);
    }
  }
  return codes;
}

inline constexpr CodeSet BUILTIN_SET = base_codes_and_range(0x80, 0xAF);
inline constexpr CodeSet EXTENDED_SET = base_codes_and_range(0x80, 0xFF);

}  // namespace candidate_codes_detail

// With the built-in bank: the base codes and the generated shapes 0x80..0xAF (59 codes).
inline constexpr auto BUILTIN_CODES =
    candidate_codes_detail::ascending<candidate_codes_detail::BUILTIN_SET.count>(
        candidate_codes_detail::BUILTIN_SET);

// With a loaded bank: the base codes and everything from 0x80 up (130 codes).
inline constexpr auto EXTENDED_CODES =
    candidate_codes_detail::ascending<candidate_codes_detail::EXTENDED_SET.count>(
        candidate_codes_detail::EXTENDED_SET);

// The list Mode 4 tries with a loaded bank (`custom_bank`) or with the built-in one.
constexpr std::span<const std::uint8_t> xbin_candidate_codes(bool custom_bank) {
  return custom_bank ? std::span<const std::uint8_t>(EXTENDED_CODES)
                     : std::span<const std::uint8_t>(BUILTIN_CODES);
}

}  // namespace quib
