#include "quibcore/convert/geometric_scan.h"

#include <algorithm>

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
  float strength = 0.0f;
  if (sh >= 2) {
    const auto top = dominant_rows(samples, sw, 0, sh / 2);
    const auto bottom = dominant_rows(samples, sw, sh / 2, sh);
    if (split(top, bottom, strength)) {
      match = {SplitKind::Horizontal, top->index, bottom->index, strength};
    }
  }
  if (sw >= 2) {
    const auto left = dominant_cols(samples, sw, sh, 0, sw / 2);
    const auto right = dominant_cols(samples, sw, sh, sw / 2, sw);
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
