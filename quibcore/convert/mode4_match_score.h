#pragma once
// How well one glyph of a Mode 4 font bank fits the two-colour pattern of a cell.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/fonts/glyph_templates.h"

namespace quib {

// Extra cost of a glyph outside the everyday set: the generated shapes of the built-in bank, or
// everything from 0x80 up in a loaded bank. It makes plain glyphs win close calls.
float mode4_glyph_penalty(std::uint8_t code, bool loaded_bank);

// Mean of a template, summed in order; 0 for an empty one.
float mode4_template_mean(std::span<const float> values);

// Score of `code` against `pattern` (1 = foreground, 0 = background) sampled on 4 x `rows`, with
// foreground coverage `coverage`; lower is better. The template comes from the 4x4 table for rows
// 4 and the 4x8 table for rows 8 (none otherwise).
float xbin_font_match_score(std::uint8_t code, std::span<const float> pattern, std::size_t rows,
                            const GlyphTemplateTable<16>& grid16, const GlyphTemplateTable<32>& grid32,
                            float coverage, bool loaded_bank);

// The shape term: 1.55 times the mean absolute difference of pattern and template over n samples.
inline float mode4_shape_error(float abs_diff_sum, std::size_t n) {
  return n == 0 ? 0.0f : 1.55f * abs_diff_sum / static_cast<float>(n);
}

// The score from its terms, shared with the batched matcher so both round alike.
inline float mode4_score_from_terms(float coverage, float template_mean, float shape_error, float penalty) {
  return 0.72f * std::abs(coverage - template_mean) + shape_error + penalty;
}

}  // namespace quib
