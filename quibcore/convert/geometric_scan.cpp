#include "quibcore/convert/geometric_scan.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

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

// The distinct indices of up to 32 samples in order of first appearance, each with the set of
// sample positions that hold it: the four halves of a split test then count with masks instead
// of tallying their samples one by one.
struct IndexPositions {
  std::array<std::size_t, 32> index;
  std::array<std::uint32_t, 32> positions;
  std::size_t count = 0;
};

IndexPositions index_positions(std::span<const std::size_t> samples) {
  assert(samples.size() <= 32 && "one bit per sample");
  IndexPositions p;
  for (std::size_t at = 0; at < samples.size(); ++at) {
    std::size_t k = 0;
    while (k < p.count && p.index[k] != samples[at]) {
      ++k;
    }
    if (k == p.count) {
      p.index[k] = samples[at];
      p.positions[k] = 0;
      ++p.count;
    }
    p.positions[k] |= std::uint32_t{1} << at;
  }
  return p;
}

// The bits set in a mask, inline: without a popcount instruction in the target, std::popcount is a
// library call.
constexpr int bit_count(std::uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}
static_assert(bit_count(0) == 0 && bit_count(0xFFFFFFFFu) == 32 && bit_count(0x80000001u) == 2);

// dominant_partition of the samples at the positions of `subset`.
std::optional<DominantColor> dominant_of(const IndexPositions& p, std::uint32_t subset) {
  const int size = bit_count(subset);
  if (size == 0) {
    return std::nullopt;
  }
  int best_count = 0;
  std::size_t best_index = 0;
  for (std::size_t k = 0; k < p.count; ++k) {
    const int n = bit_count(p.positions[k] & subset);
    if (n > best_count || (n == best_count && n > 0 && p.index[k] < best_index)) {
      best_count = n;
      best_index = p.index[k];
    }
  }
  return DominantColor{best_index, static_cast<float>(best_count) / static_cast<float>(size)};
}

// Bits [from, to) of a mask of at most 32 positions.
constexpr std::uint32_t bit_range(std::size_t from, std::size_t to) {
  return static_cast<std::uint32_t>(((std::uint64_t{1} << to) - 1) ^ ((std::uint64_t{1} << from) - 1));
}
static_assert(bit_range(0, 32) == 0xFFFFFFFFu && bit_range(4, 8) == 0xF0u && bit_range(3, 3) == 0);

// The positions dominant_rows and dominant_cols read (size at most 32).
std::uint32_t row_positions(std::size_t size, std::size_t sw, std::size_t from, std::size_t to) {
  const std::size_t rows = size / sw;
  const std::size_t first = std::min(rows, from);
  const std::size_t last = std::max(first, std::min(rows, to));
  return bit_range(first * sw, last * sw);
}

std::uint32_t column_positions(std::size_t size, std::size_t sw, std::size_t sh, std::size_t from, std::size_t to) {
  // Columns past the 32nd lie past every position anyway.
  const std::size_t first = std::min({sw, from, std::size_t{32}});
  const std::size_t last = std::max(first, std::min({sw, to, std::size_t{32}}));
  std::uint64_t mask = 0;
  for (std::size_t row = 0; row < sh && row * sw < size; ++row) {
    mask |= std::uint64_t{bit_range(first, last)} << (row * sw);
  }
  return static_cast<std::uint32_t>(mask) & bit_range(0, size);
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
  // A cell's grid (at most 32 samples) counts its halves with position masks; longer lists tally.
  const bool masked = samples.size() <= 32 && sw != 0;
  const IndexPositions positions = masked ? index_positions(samples) : IndexPositions{};
  if (masked && positions.count < 2) {
    // One colour (or none): every half has the same dominant colour, or none, so nothing splits.
    return match;
  }
  float strength = 0.0f;
  if (sh >= 2) {
    const auto top = masked ? dominant_of(positions, row_positions(samples.size(), sw, 0, sh / 2))
                            : dominant_rows(samples, sw, 0, sh / 2);
    const auto bottom = masked ? dominant_of(positions, row_positions(samples.size(), sw, sh / 2, sh))
                               : dominant_rows(samples, sw, sh / 2, sh);
    if (split(top, bottom, strength)) {
      match = {SplitKind::Horizontal, top->index, bottom->index, strength};
    }
  }
  if (sw >= 2) {
    const auto left = masked ? dominant_of(positions, column_positions(samples.size(), sw, sh, 0, sw / 2))
                             : dominant_cols(samples, sw, sh, 0, sw / 2);
    const auto right = masked ? dominant_of(positions, column_positions(samples.size(), sw, sh, sw / 2, sw))
                              : dominant_cols(samples, sw, sh, sw / 2, sw);
    if (split(left, right, strength) && (match.kind == SplitKind::None || strength > match.strength)) {
      match = {SplitKind::Vertical, left->index, right->index, strength};
    }
  }
  return match;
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
