#pragma once
// The Mode 4 glyph search of one cell: every candidate glyph of the bank against the cell's
// two-colour pattern, in both colour orientations.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/convert/mode4_tables.h"

namespace quib {

struct Mode4Choice {
  std::uint8_t code = 0xDB;
  std::size_t fg = 0;
  std::size_t bg = 0;
  float score = 0.0f;

  friend bool operator==(const Mode4Choice&, const Mode4Choice&) = default;
};

// The best candidate for `pattern` (1 = foreground `fg`, 0 = background `bg`) sampled on 4 x `rows`.
// A candidate scores against the pattern with foreground `fg`, and, when the colours differ,
// against the inverted pattern with the colours exchanged. Ties keep the earlier candidate and,
// within one candidate, the normal orientation. No samples give a space in (fg, bg).
Mode4Choice match_mode4_glyph(std::span<const float> pattern, std::size_t rows, std::size_t fg,
                              std::size_t bg, const Mode4Tables& tables);

}  // namespace quib
