#pragma once
// What Mode 4 sets up once per conversion: the bank's glyph templates, the candidate codes and,
// per sampling grid, the candidates' templates laid out sample by sample so that one cell scores
// all candidates in a few vector passes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quibcore/fonts/font_bank.h"
#include "quibcore/fonts/glyph_templates.h"

namespace quib {

// Eight candidates side by side (one SSE register), in eighths of a sub-block.
using Mode4Lanes = std::int16_t __attribute__((vector_size(16)));
inline constexpr std::size_t MODE4_LANE_WIDTH = 8;

// The candidates' templates on one sampling grid (4 x 4 or 4 x 8), transposed: for sample i, block b
// holds the values of candidates 8b to 8b + 7 (padding candidates are 0).
//
// A sub-block of the 4x4 grid holds 8 pixels and one of the 4x8 grid 4, so every template value is
// a whole number of eighths. A float sum of up to 32 such values never rounds (every partial sum is
// a multiple of 1/8 below 64), so counting eighths in integers gives the very sum that adding the
// floats one by one would.
struct Mode4GridTable {
  std::size_t values = 0;         // samples per cell: 16 or 32
  std::size_t blocks = 0;         // lane blocks per sample
  std::vector<Mode4Lanes> lit;    // 8 T, at [i * blocks + b]
  std::vector<Mode4Lanes> unlit;  // 8 (1 - T), the distance of a foreground sample
  std::vector<float> mean;        // per candidate, padded with zeros to whole lane blocks
  bool whole_eighths = true;      // false would need the one-by-one score (never for an 8x16 bank)

  const Mode4Lanes* lit_row(std::size_t i) const { return lit.data() + i * blocks; }
  const Mode4Lanes* unlit_row(std::size_t i) const { return unlit.data() + i * blocks; }
};

class Mode4Tables {
 public:
  // Tables for the job's loaded bank, or for the built-in bank when there is none. A loaded bank
  // gets fresh templates; the built-in one uses the process-wide tables.
  explicit Mode4Tables(const SharedFontBank& loaded_bank);

  bool loaded_bank() const { return owned_templates_ != nullptr; }
  const GlyphTemplates& templates() const { return *templates_; }
  std::span<const std::uint8_t> candidates() const { return candidates_; }
  float penalty(std::size_t candidate) const { return penalties_[candidate]; }
  // All penalties, padded with zeros to whole lane blocks.
  const float* penalties() const { return penalties_.data(); }
  // The table of the sampling grid with `rows` rows (4 or 8), or null for any other.
  const Mode4GridTable* grid(std::size_t rows) const;

 private:
  std::unique_ptr<const GlyphTemplates> owned_templates_;
  const GlyphTemplates* templates_ = nullptr;
  std::span<const std::uint8_t> candidates_;
  std::vector<float> penalties_;
  Mode4GridTable grid16_;
  Mode4GridTable grid32_;
};

}  // namespace quib
