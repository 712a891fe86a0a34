/*
 * Scores one glyph template against a cell pattern, one candidate at a time. The batched matcher
 * builds the same terms, so the two must change together.
 */
#include "quibcore/convert/mode4_match_score.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quib {

float mode4_glyph_penalty(std::uint8_t code, bool loaded_bank) {
  if (loaded_bank) {
    // A loaded bank adds 0.015 from 0x80 up; the built-in bank adds 0.025, and only on 0x80 to
    // 0xAF.
    return code >= 0x80 ? 0.015f : 0.0f;
  }
  return code >= 0x80 && code <= 0xAF ? 0.025f : 0.0f;
}

float mode4_template_mean(std::span<const float> values) {
  if (values.empty()) {
    return 0.0f;
  }
  float sum = 0.0f;
  for (float v : values) {
    sum += v;
  }
  return sum / static_cast<float>(values.size());
}

float xbin_font_match_score(std::uint8_t code, std::span<const float> pattern, std::size_t rows,
                            const GlyphTemplateTable<16>& grid16, const GlyphTemplateTable<32>& grid32,
                            float coverage, bool loaded_bank) {
  const std::vector<float> glyph = glyph_template_values_from_templates(code, rows, grid16, grid32);
  // Only the samples both hold are compared; a template missing for the row count gives n = 0 and
  // a shape error of 0.
  const std::size_t n = std::min(pattern.size(), glyph.size());
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    sum += std::abs(pattern[i] - glyph[i]);
  }
  return mode4_score_from_terms(coverage, mode4_template_mean(glyph), mode4_shape_error(sum, n),
                                mode4_glyph_penalty(code, loaded_bank));
}

}  // namespace quib
