/*
 * Picks the ramp glyph that best draws a cell's coverage pattern. Each enabled candidate is scored
 * against the pattern and against its inverse, and the lowest score wins, with fg and bg exchanged
 * when the inverse won. A score adds three parts: the gap to the glyph template's mean, the gap to
 * the entry's declared coverage, and a per-sample shape difference.
 */
#include "quibcore/convert/coverage_ramp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quibcore/fonts/glyph_templates.h"

namespace quib {
namespace {

// The CP437 template of `code` on an sw x sh grid. The tabulated grids are read in place; any other
// grid is computed into `scratch`.
std::span<const float> cp437_template(std::uint8_t code, std::size_t sw, std::size_t sh,
                                      std::vector<float>& scratch) {
  const GlyphTemplates& tables = cp437_glyph_templates();
  if (sw == 2 && sh == 2) {
    return tables.quad[code];
  }
  if (sw == 4 && sh == 4) {
    return tables.grid16[code];
  }
  if (sw == 4 && sh == 8) {
    return tables.grid32[code];
  }
  // Other grids are computed into scratch; the returned span points into it, so it is valid only
  // while scratch lives unchanged.
  scratch = glyph_template_values_for_font(code, sw, sh);
  return scratch;
}

// Gives `empty` for an empty span instead of dividing by zero.
float mean_or(std::span<const float> values, float empty) {
  if (values.empty()) {
    return empty;
  }
  float sum = 0.0f;
  for (float v : values) {
    sum += v;
  }
  return sum / static_cast<float>(values.size());
}

}  // namespace

RampCandidates coverage_ramp_candidates(std::span<const CoverageRampEntry> entries) {
  RampCandidates candidates;
  // Entries past the twelfth are ignored even when enabled.
  for (const CoverageRampEntry& entry : entries.first(std::min(entries.size(), COVERAGE_RAMP_MAX_ENTRIES))) {
    if (entry.enabled) {
      candidates.push_back(entry);
    }
  }
  return candidates;
}

float ramp_entry_score(std::uint8_t code, std::uint8_t coverage_percent, std::span<const float> pattern,
                       std::size_t sw, std::size_t sh, float coverage) {
  std::vector<float> scratch;
  const std::span<const float> t = cp437_template(code, sw, sh, scratch);
  const float m = mean_or(t, 0.0f);
  float shape = 0.0f;
  if (sw != 0 && sh != 0 && !pattern.empty()) {
    const std::size_t n = std::min(pattern.size(), t.size());
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      sum += std::abs(pattern[i] - t[i]);
    }
    // n is 0 only for an empty template; the shape then says nothing.
    shape = n > 0 ? 1.35f * sum / static_cast<float>(n) : 0.0f;
  }
  // Example: coverage 0.6 against a template mean of 0.5 and a declared 50 gives 0.45 * 0.1 + 0.1
  // = 0.145, before the shape term.
  return 0.45f * std::abs(coverage - m) + std::abs(coverage - static_cast<float>(coverage_percent) / 100.0f) + shape;
}

CellAssignment choose_coverage_ramp_character(std::span<const float> pattern, std::size_t sw, std::size_t sh,
                                              std::span<const CoverageRampEntry> entries, std::size_t fg,
                                              std::size_t bg) {
  return choose_coverage_ramp_character(pattern, sw, sh, coverage_ramp_candidates(entries), fg, bg);
}

CellAssignment choose_coverage_ramp_character(std::span<const float> pattern, std::size_t sw, std::size_t sh,
                                              const RampCandidates& candidates, std::size_t fg, std::size_t bg) {
  // With no candidates, the cell is a full block when the coverage sums to at least half the
  // sample count, else a space; four samples summing to 2 give a full block, and so does an empty
  // pattern.
  if (candidates.empty()) {
    float sum = 0.0f;
    for (float v : pattern) {
      sum += v;
    }
    const bool mostly_fg = sum >= 0.5f * static_cast<float>(pattern.size());
    return {mostly_fg ? CODE_FULL_BLOCK : CODE_SPACE, fg, bg};
  }
  const float k = mean_or(pattern, 1.0f);
  SmallList<float, MAX_CELL_SAMPLES> inverted;
  for (float v : pattern) {
    inverted.push_back(1.0f - v);
  }
  CellAssignment best;
  float best_score = 0.0f;
  bool first = true;
  for (const CoverageRampEntry& entry : candidates) {
    const float normal = ramp_entry_score(entry.code, entry.coverage_percent, pattern, sw, sh, k);
    // Ties keep the earlier entry, since a later one must score strictly lower.
    if (first || normal < best_score) {
      first = false;
      best = {entry.code, fg, bg};
      best_score = normal;
    }
    // Exchanging equal colours would draw the same cell, so the inverse is scored only for
    // distinct ones; a tie leaves the normal orientation.
    if (fg != bg) {
      const float swapped = ramp_entry_score(entry.code, entry.coverage_percent, inverted, sw, sh, 1.0f - k);
      if (swapped < best_score) {
        best = {entry.code, bg, fg};
        best_score = swapped;
      }
    }
  }
  return best;
}

}  // namespace quib
