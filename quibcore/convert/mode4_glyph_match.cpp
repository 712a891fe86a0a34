#include "quibcore/convert/mode4_glyph_match.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

#include "quibcore/convert/mode4_match_score.h"

namespace quib {
namespace {

// Walks the candidates in list order with the normal and inverted score of each.
template <class Normal, class Inverted>
Mode4Choice pick_best(const Mode4Tables& tables, std::size_t fg, std::size_t bg, Normal normal,
                      Inverted inverted) {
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

using Floats4 = float __attribute__((vector_size(16)));
using Bits4 = std::uint32_t __attribute__((vector_size(16)));
using Eighths4 = std::int16_t __attribute__((vector_size(8)));

// |x| per lane, by clearing the sign bit as std::abs does.
Floats4 abs4(Floats4 x) {
  return std::bit_cast<Floats4>(std::bit_cast<Bits4>(x) & 0x7FFFFFFFu);
}

bool is_two_valued(std::span<const float> pattern) {
  return std::all_of(pattern.begin(), pattern.end(), [](float p) { return p == 0.0f || p == 1.0f; });
}

}  // namespace

Mode4Choice match_mode4_glyph(std::span<const float> pattern, std::size_t rows, std::size_t fg,
                              std::size_t bg, const Mode4Tables& tables) {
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
          return xbin_font_match_score(codes[c], flipped, rows, t.grid16, t.grid32, inverted_coverage,
                                       loaded);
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
  // Both scores of every candidate, four at a time, with the very operations of the one-by-one
  // score (vector lanes round like scalars; nothing is fused).
  const std::size_t lanes = grid->blocks * MODE4_LANE_WIDTH;
  std::array<float, 32 * MODE4_LANE_WIDTH> normal_scores;
  std::array<float, 32 * MODE4_LANE_WIDTH> inverted_scores;
  const auto all_eighths = static_cast<std::int16_t>(n * 8);
  const float samples = static_cast<float>(n);
  for (std::size_t c = 0; c < lanes; c += 4) {
    Eighths4 e;
    std::memcpy(&e, eighths.data() + c, sizeof(e));
    const Floats4 normal_sum = __builtin_convertvector(e, Floats4) / 8.0f;
    const Floats4 inverted_sum = __builtin_convertvector(all_eighths - e, Floats4) / 8.0f;
    Floats4 mean;
    Floats4 penalty;
    std::memcpy(&mean, grid->mean.data() + c, sizeof(mean));
    std::memcpy(&penalty, tables.penalties() + c, sizeof(penalty));
    const Floats4 normal = 0.72f * abs4(coverage - mean) + 1.55f * normal_sum / samples + penalty;
    const Floats4 inverted =
        0.72f * abs4(inverted_coverage - mean) + 1.55f * inverted_sum / samples + penalty;
    std::memcpy(normal_scores.data() + c, &normal, sizeof(normal));
    std::memcpy(inverted_scores.data() + c, &inverted, sizeof(inverted));
  }
  return pick_best(
      tables, fg, bg, [&](std::size_t c) { return normal_scores[c]; },
      [&](std::size_t c) { return inverted_scores[c]; });
}

}  // namespace quib
