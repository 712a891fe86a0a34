#include "quibcore/convert/mode4_glyph_match.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "quibcore/convert/mode4_match_score.h"

namespace quib {
namespace {

// Walks the candidates in list order with the normal and inverted score of each.
template <class Normal, class Inverted>
Mode4Choice pick_best(const Mode4Tables& tables, std::size_t fg, std::size_t bg, Normal normal, Inverted inverted) {
  Mode4Choice best{0xDB, fg, bg, 0.0f};
  const std::span<const std::uint8_t> codes = tables.candidates();
  for (std::size_t c = 0; c < codes.size(); ++c) {
    const float score = normal(c);
    if (c == 0 || score < best.score) {
      best = Mode4Choice{codes[c], fg, bg, score};
    }
    if (fg != bg) {
      const float swapped = inverted(c);
      if (swapped < best.score) {
        best = Mode4Choice{codes[c], bg, fg, swapped};
      }
    }
  }
  return best;
}

bool is_two_valued(std::span<const float> pattern) {
  return std::all_of(pattern.begin(), pattern.end(), [](float p) { return p == 0.0f || p == 1.0f; });
}

}  // namespace

Mode4Choice match_mode4_glyph(std::span<const float> pattern, std::size_t rows, std::size_t fg, std::size_t bg,
                              const Mode4Tables& tables) {
  if (pattern.empty()) {
    return Mode4Choice{0x20, fg, bg, 0.0f};
  }
  float lit = 0.0f;
  for (float p : pattern) {
    lit += p;
  }
  const float coverage = lit / static_cast<float>(pattern.size());
  const float inverted_coverage = 1.0f - coverage;

  const Mode4GridTable* grid = tables.grid(rows);
  if (grid == nullptr || !grid->whole_eighths || grid->values != pattern.size() || !is_two_valued(pattern)) {
    // Anything the sampler does not produce: score one candidate at a time.
    std::vector<float> flipped(pattern.size());
    std::transform(pattern.begin(), pattern.end(), flipped.begin(), [](float p) { return 1.0f - p; });
    const GlyphTemplates& t = tables.templates();
    const auto codes = tables.candidates();
    const bool loaded = tables.loaded_bank();
    return pick_best(
        tables, fg, bg,
        [&](std::size_t c) {
          return xbin_font_match_score(codes[c], pattern, rows, t.grid16, t.grid32, coverage, loaded);
        },
        [&](std::size_t c) {
          return xbin_font_match_score(codes[c], flipped, rows, t.grid16, t.grid32, inverted_coverage, loaded);
        });
  }

  // With a 0/1 pattern, |P - T| is 1 - T on foreground samples and T on background samples, and the
  // other way round for the inverted pattern, whose sum is therefore n minus the normal one.
  assert(grid->blocks <= 32 && "at most 256 candidates, eight per block");
  const std::size_t n = pattern.size();
  std::array<const Mode4Lanes*, 32> rows_of_samples;  // n <= 32: the grid holds at most 4 x 8 values
  for (std::size_t i = 0; i < n; ++i) {
    rows_of_samples[i] = pattern[i] == 1.0f ? grid->unlit_row(i) : grid->lit_row(i);
  }
  // Block by block, so that each block's sum stays in a register (integer sums: order is free).
  std::array<std::int16_t, 32 * MODE4_LANE_WIDTH> eighths;
  for (std::size_t b = 0; b < grid->blocks; ++b) {
    Mode4Lanes sum{};
    for (std::size_t i = 0; i < n; ++i) {
      sum += rows_of_samples[i][b];
    }
    std::memcpy(eighths.data() + b * MODE4_LANE_WIDTH, &sum, sizeof(sum));
  }
  const std::size_t all_eighths = pattern.size() * 8;
  const float* shape = grid->shape_error.data();
  return pick_best(
      tables, fg, bg,
      [&](std::size_t c) {
        return mode4_score_from_terms(coverage, grid->mean[c], shape[eighths[c]], tables.penalty(c));
      },
      [&](std::size_t c) {
        return mode4_score_from_terms(inverted_coverage, grid->mean[c], shape[all_eighths - eighths[c]],
                                      tables.penalty(c));
      });
}

}  // namespace quib
