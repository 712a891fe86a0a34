#include "quibcore/convert/geometric_scan.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>

#include "quibcore/convert/color_pair.h"

namespace quib {

float adjusted_geometry_tolerance(float geometry_tolerance, float halfblock_curve_bias) {
  return std::clamp(geometry_tolerance + std::clamp(halfblock_curve_bias, 0.0f, 1.0f) * 0.16f, 0.0f, 0.95f);
}

std::optional<DominantColor> dominant_partition(std::span<const std::size_t> values) {
  // The first entry of the ranking, found without sorting it: four halves per cell take this path.
  const ColorRanking counts = count_colors(values);
  if (counts.empty()) {
    return std::nullopt;
  }
  RankedColor best = counts.front();
  for (const RankedColor& c : counts) {
    if (c.count > best.count || (c.count == best.count && c.index < best.index)) {
      best = c;
    }
  }
  return DominantColor{best.index, static_cast<float>(best.count) / static_cast<float>(values.size())};
}

std::optional<DominantColor> dominant_rows(std::span<const std::size_t> samples, std::size_t sw, std::size_t from,
                                           std::size_t to) {
  if (sw == 0) {
    return std::nullopt;
  }
  const std::size_t rows = samples.size() / sw;
  const std::size_t first = std::min(rows, from);
  const std::size_t last = std::max(first, std::min(rows, to));
  return dominant_partition(samples.subspan(first * sw, (last - first) * sw));
}

std::optional<DominantColor> dominant_cols(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                                           std::size_t from, std::size_t to) {
  const std::size_t first = std::min(sw, from);
  const std::size_t last = std::min(sw, to);
  SampleIndices values;
  for (std::size_t row = 0; row < sh; ++row) {
    for (std::size_t col = first; col < last; ++col) {
      const std::size_t i = row * sw + col;
      if (i < samples.size()) {
        values.push_back(samples[i]);
      }
    }
  }
  return dominant_partition(values);
}

namespace {

// The four halves a split test looks at; a sample lies in at most one of top and bottom and at most
// one of left and right.
enum Half : unsigned { TOP = 0, BOTTOM = 1, LEFT = 2, RIGHT = 3 };
constexpr Half HALVES[] = {TOP, BOTTOM, LEFT, RIGHT};

// A word of four 16-bit lanes, one per half.
constexpr std::uint64_t LANE_ONES = 0x0001000100010001u;
constexpr std::uint64_t LANE_TOPS = 0x8000800080008000u;
constexpr std::uint64_t lane(Half h) { return std::uint64_t{1} << (16 * h); }
constexpr std::uint64_t lane_value(std::uint64_t word, Half h) { return (word >> (16 * h)) & 0xFFFFu; }

// The larger of a and b in each lane (lanes below 0x8000): a lane of (a | top bit) - b keeps its
// top bit exactly where a >= b, and never borrows from the next lane.
constexpr std::uint64_t lane_max(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_wins = (((a | LANE_TOPS) - b) & LANE_TOPS) >> 15;
  const std::uint64_t mask = a_wins * 0xFFFFu;
  return (a & mask) | (b & ~mask);
}
static_assert(lane_max(0x0005000000070001u, 0x0003000400070002u) == 0x0005000400070002u);

// The dominant colour of each half of a list of at most 32 indices below 256 (the samplers' grids
// on either palette): the halves of dominant_rows and dominant_cols, the top rows [0, sh/2) and
// bottom rows [sh/2, sh) among the whole rows of the list, the left columns [0, sw/2) and right
// columns [sw/2, sw) among the first sh rows. Every index's count in each half is counted in one
// pass; then each sample bids (count << 8) | (255 - index) in each half, and the highest bid is the
// most frequent index, the lower one on equal counts. No branch depends on the colours.
// False, leaving `halves` alone, for lists of another kind.
bool dominant_halves_of_grid(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                             std::array<std::optional<DominantColor>, 4>& halves) {
  constexpr std::size_t INDICES = 256;
  if (samples.size() > 32 || sw == 0) {
    return false;
  }
  // Written at each sample's index before it is read, so it needs no clearing.
  std::array<std::uint64_t, INDICES> counts;
  for (std::size_t s : samples) {
    if (s >= INDICES) {
      return false;
    }
    counts[s] = 0;
  }
  const std::size_t whole_rows = samples.size() / sw;
  const std::size_t top_end = std::min(whole_rows, sh / 2);
  const std::size_t bottom_end = std::min(whole_rows, sh);
  std::uint64_t sizes = 0;
  for (std::size_t row = 0, at = 0; at < samples.size(); ++row) {
    const std::uint64_t row_lane = row < top_end ? lane(TOP) : row < bottom_end ? lane(BOTTOM) : 0;
    const bool in_columns = row < sh;
    for (std::size_t col = 0; col < sw && at < samples.size(); ++col, ++at) {
      const std::uint64_t add = row_lane | (in_columns ? (col < sw / 2 ? lane(LEFT) : lane(RIGHT)) : 0);
      counts[samples[at]] += add;
      sizes += add;
    }
  }
  // Two running maxima, even and odd samples, halve the chain of dependent steps.
  const auto bid = [&counts](std::size_t s) { return (counts[s] << 8) | ((INDICES - 1 - s) * LANE_ONES); };
  std::uint64_t best_even = 0;
  std::uint64_t best_odd = 0;
  std::size_t at = 0;
  for (; at + 1 < samples.size(); at += 2) {
    best_even = lane_max(best_even, bid(samples[at]));
    best_odd = lane_max(best_odd, bid(samples[at + 1]));
  }
  if (at < samples.size()) {
    best_even = lane_max(best_even, bid(samples[at]));
  }
  const std::uint64_t best = lane_max(best_even, best_odd);
  for (Half h : HALVES) {
    const std::uint64_t size = lane_value(sizes, h);
    if (size != 0) {
      const std::uint64_t bid = lane_value(best, h);
      halves[h] = DominantColor{INDICES - 1 - (bid & 0xFFu), static_cast<float>(bid >> 8) / static_cast<float>(size)};
    }
  }
  return true;
}

}  // namespace

GeometricMatch detect_geometric_match(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                                      float tolerance) {
  const float need = std::max(1.0f - std::clamp(tolerance, 0.0f, 0.95f), 0.5f);
  GeometricMatch match;
  const auto split = [need](const std::optional<DominantColor>& a, const std::optional<DominantColor>& b,
                            float& strength) {
    if (!a || !b || a->index == b->index) {
      return false;
    }
    strength = std::min(a->share, b->share);
    return strength >= need;
  };
  if (all_same_index(samples)) {
    // Every half has the same dominant colour, or none: nothing splits.
    return match;
  }
  std::array<std::optional<DominantColor>, 4> halves;
  if (!dominant_halves_of_grid(samples, sw, sh, halves)) {
    if (sh >= 2) {
      halves[TOP] = dominant_rows(samples, sw, 0, sh / 2);
      halves[BOTTOM] = dominant_rows(samples, sw, sh / 2, sh);
    }
    if (sw >= 2) {
      halves[LEFT] = dominant_cols(samples, sw, sh, 0, sw / 2);
      halves[RIGHT] = dominant_cols(samples, sw, sh, sw / 2, sw);
    }
  }
  float strength = 0.0f;
  if (sh >= 2 && split(halves[TOP], halves[BOTTOM], strength)) {
    match = {SplitKind::Horizontal, halves[TOP]->index, halves[BOTTOM]->index, strength};
  }
  if (sw >= 2 && split(halves[LEFT], halves[RIGHT], strength) &&
      (match.kind == SplitKind::None || strength > match.strength)) {
    match = {SplitKind::Vertical, halves[LEFT]->index, halves[RIGHT]->index, strength};
  }
  return match;
}

bool split_ruled_out(const ColorRanking& ranking, std::size_t sw, std::size_t sh) {
  // The smallest half of the grid among the tests that run; a colour that dominates a half with a
  // share of at least one half (the least a split asks) has at least half its size in samples.
  std::size_t smallest = std::numeric_limits<std::size_t>::max();
  if (sh >= 2) {
    smallest = std::min(smallest, sh / 2 * sw);
  }
  if (sw >= 2) {
    smallest = std::min(smallest, sw / 2 * sh);
  }
  if (smallest == std::numeric_limits<std::size_t>::max()) {
    return true;
  }
  return ranking.size() < 2 || 2 * ranking[1].count < smallest;
}

std::optional<std::uint8_t> half_block_for_match(const GeometricMatch& match, std::size_t fg, std::size_t bg) {
  const bool fg_first = match.first == fg && match.second == bg;
  const bool fg_second = match.first == bg && match.second == fg;
  if (!fg_first && !fg_second) {
    return std::nullopt;
  }
  switch (match.kind) {
    case SplitKind::Horizontal: return fg_first ? CODE_UPPER_HALF : CODE_LOWER_HALF;
    case SplitKind::Vertical: return fg_first ? CODE_LEFT_HALF : CODE_RIGHT_HALF;
    default: return std::nullopt;
  }
}

ShadeThresholds shade_thresholds(float outline_priority) {
  const float o = std::clamp(outline_priority, 0.0f, 1.0f);
  return {std::clamp(0.88f - 0.12f * o, 0.70f, 0.88f), std::clamp(0.72f - 0.12f * o, 0.52f, 0.72f),
          std::clamp(0.42f - 0.08f * o, 0.28f, 0.42f), std::clamp(0.18f - 0.04f * o, 0.12f, 0.18f)};
}

std::uint8_t choose_shade_code(float share, std::size_t fg, float outline_priority) {
  const ShadeThresholds t = shade_thresholds(outline_priority);
  if (share >= t.full) {
    return fg != 0 ? CODE_FULL_BLOCK : CODE_SPACE;
  }
  if (share >= t.dark) {
    return CODE_DARK_SHADE;
  }
  if (share >= t.medium) {
    return CODE_MEDIUM_SHADE;
  }
  if (share >= t.light) {
    return CODE_LIGHT_SHADE;
  }
  return CODE_SPACE;
}

}  // namespace quib
