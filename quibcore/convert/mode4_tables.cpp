/*
 * Builds once per conversion what Mode 4 scores against: the loaded or built-in templates, the
 * candidate codes with their penalties, and each grid's templates transposed into blocks of eight
 * candidate lanes. The constructor fills everything, and grid() hands out the 16- or 32-value
 * table by row count.
 */
#include "quibcore/convert/mode4_tables.h"

#include "quibcore/convert/mode4_match_score.h"
#include "quibcore/fonts/candidate_codes.h"

namespace quib {
namespace {

template <std::size_t Values>
Mode4GridTable transpose_templates(const GlyphTemplateTable<Values>& table,
                                   std::span<const std::uint8_t> codes) {
  Mode4GridTable grid;
  grid.values = Values;
  // Rounds up to whole blocks: 20 candidates give 3 blocks, or 24 lanes, and the last 4 lanes stay
  // zero.
  grid.blocks = (codes.size() + MODE4_LANE_WIDTH - 1) / MODE4_LANE_WIDTH;
  const Mode4Lanes zero{};
  grid.lit.assign(Values * grid.blocks, zero);
  grid.unlit.assign(Values * grid.blocks, zero);
  grid.mean.resize(grid.blocks * MODE4_LANE_WIDTH);
  for (std::size_t c = 0; c < codes.size(); ++c) {
    const auto& values = table[codes[c]];
    grid.mean[c] = mode4_template_mean(values);
    const std::size_t block = c / MODE4_LANE_WIDTH;
    const std::size_t lane = c % MODE4_LANE_WIDTH;
    for (std::size_t i = 0; i < Values; ++i) {
      // A value of 0.375 gives 3 eighths. A single value that is not a whole count of eighths in
      // 0..8 clears whole_eighths for the table, and every cell on that grid then falls back to
      // the one-by-one score.
      const float eighths = values[i] * 8.0f;
      const auto whole = static_cast<std::int16_t>(eighths);
      grid.whole_eighths =
          grid.whole_eighths && eighths == static_cast<float>(whole) && whole >= 0 && whole <= 8;
      grid.lit[i * grid.blocks + block][lane] = whole;
      grid.unlit[i * grid.blocks + block][lane] = static_cast<std::int16_t>(8 - whole);
    }
  }
  return grid;
}

}  // namespace

Mode4Tables::Mode4Tables(const SharedFontBank& loaded_bank) {
  if (loaded_bank != nullptr) {
    owned_templates_ = std::make_unique<const GlyphTemplates>(build_glyph_templates(*loaded_bank));
    templates_ = owned_templates_.get();
  } else {
    templates_ = &xbin_custom_glyph_templates();
  }
  candidates_ = xbin_candidate_codes(loaded_bank != nullptr);
  const std::size_t blocks = (candidates_.size() + MODE4_LANE_WIDTH - 1) / MODE4_LANE_WIDTH;
  // Zero-padded so that the vector scorer can read penalties four at a time through the last
  // block.
  penalties_.assign(blocks * MODE4_LANE_WIDTH, 0.0f);
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    penalties_[c] = mode4_glyph_penalty(candidates_[c], loaded_bank != nullptr);
  }
  grid16_ = transpose_templates(templates_->grid16, candidates_);
  grid32_ = transpose_templates(templates_->grid32, candidates_);
}

const Mode4GridTable* Mode4Tables::grid(std::size_t rows) const {
  if (rows == 4) {
    return &grid16_;
  }
  if (rows == 8) {
    return &grid32_;
  }
  return nullptr;
}

}  // namespace quib
