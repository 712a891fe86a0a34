#pragma once
// The converter's per-cell blocks in their plainest form, straight from their rules: counts in a
// map, a full stable sort, each half of a split gathered and counted on its own, the background
// score with every adjustment a branch. The converter's own forms must agree with these; tests and
// the differential fuzz targets check that they do.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/geometric_scan.h"
#include "quibcore/model/conversion_settings.h"

namespace quib::plain {

// Count descending, index ascending; indices at or above the palette length are not counted.
inline ColorRanking ranking(std::span<const std::size_t> indices, std::size_t palette_length) {
  std::map<std::size_t, std::size_t> counts;
  for (std::size_t s : indices) {
    if (s < palette_length) {
      ++counts[s];
    }
  }
  std::vector<RankedColor> entries;
  for (const auto& [index, count] : counts) {
    entries.push_back({index, count});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RankedColor& a, const RankedColor& b) { return a.count > b.count; });
  ColorRanking out;
  for (const RankedColor& e : entries) {
    out.push_back(e);
  }
  return out;
}

// The most frequent value (the lower one on equal counts) and its share; absent for no values.
inline std::optional<DominantColor> dominant(const std::vector<std::size_t>& values) {
  if (values.empty()) {
    return std::nullopt;
  }
  std::map<std::size_t, std::size_t> counts;
  for (std::size_t v : values) {
    ++counts[v];
  }
  std::size_t best = values.front();
  std::size_t best_count = 0;
  for (const auto& [value, count] : counts) {
    if (count > best_count) {
      best = value;
      best_count = count;
    }
  }
  return DominantColor{best, static_cast<float>(best_count) / static_cast<float>(values.size())};
}

// Rows [from, to) among the whole rows of the list.
inline std::vector<std::size_t> rows_of(std::span<const std::size_t> samples, std::size_t sw, std::size_t from,
                                        std::size_t to) {
  std::vector<std::size_t> out;
  const std::size_t whole_rows = sw == 0 ? 0 : samples.size() / sw;
  for (std::size_t row = std::min(from, whole_rows); row < std::min(to, whole_rows); ++row) {
    for (std::size_t col = 0; col < sw; ++col) {
      out.push_back(samples[row * sw + col]);
    }
  }
  return out;
}

// Columns [from, to) of the first sh rows, as far as the list reaches.
inline std::vector<std::size_t> columns_of(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                                           std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t row = 0; row < sh; ++row) {
    for (std::size_t col = from; col < std::min(to, sw); ++col) {
      if (row * sw + col < samples.size()) {
        out.push_back(samples[row * sw + col]);
      }
    }
  }
  return out;
}

inline GeometricMatch geometric_match(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                                      float tolerance) {
  const float need = std::max(1.0f - std::clamp(tolerance, 0.0f, 0.95f), 0.5f);
  GeometricMatch match;
  if (sh >= 2) {
    const auto top = dominant(rows_of(samples, sw, 0, sh / 2));
    const auto bottom = dominant(rows_of(samples, sw, sh / 2, sh));
    if (top && bottom && top->index != bottom->index && std::min(top->share, bottom->share) >= need) {
      match = {SplitKind::Horizontal, top->index, bottom->index, std::min(top->share, bottom->share)};
    }
  }
  if (sw >= 2) {
    const auto left = dominant(columns_of(samples, sw, sh, 0, sw / 2));
    const auto right = dominant(columns_of(samples, sw, sh, sw / 2, sw));
    if (left && right && left->index != right->index) {
      const float strength = std::min(left->share, right->share);
      if (strength >= need && (match.kind == SplitKind::None || strength > match.strength)) {
        match = {SplitKind::Vertical, left->index, right->index, strength};
      }
    }
  }
  return match;
}

// The adjustments of the pair score for low bits u and k, applied to v one branch at a time.
inline float pair_adjustments(float v, std::size_t f, std::size_t x, std::uint8_t color_mode) {
  const std::size_t u = f & 7;
  const std::size_t k = x & 7;
  const auto is_pair = [&](std::size_t a, std::size_t b) { return (u == a && k == b) || (u == b && k == a); };
  if (u == k) {
    v += 0.24f;
  }
  if (u == 6 || k == 6) {
    v += 0.1f;
  }
  if ((u == 1 || u == 3) && (k == 1 || k == 3)) {
    v += 0.08f;
  }
  if (u == 7 || k == 7) {
    v += 0.06f;
  }
  if (u == 0 || k == 0) {
    v += 0.12f;
  }
  if (color_mode < 2) {
    if (u == 0 || k == 0) {
      v += 0.08f;
    }
    if (f == 8 || x == 8) {
      v -= 0.06f;
    }
  }
  if (u == 7 || k == 7) {
    v -= 0.08f;
  }
  if (is_pair(2, 4)) {
    v -= 0.12f;
  } else if (is_pair(2, 5)) {
    v -= 0.08f;
  }
  return v;
}

inline float pair_score(std::size_t f, std::size_t x, std::span<const PaletteEntry> palette, std::uint8_t color_mode) {
  if (x == f) {
    return -0.4f;
  }
  const float lf = palette_luma(palette, f);
  const float lc = palette_luma(palette, x);
  float d = 0.0f;
  if (f < palette.size() && x < palette.size()) {
    d = std::sqrt(weighted_rgb_sq(entry_rgb(palette[f]), entry_rgb(palette[x]))) / 255.0f * 0.08f;
  }
  return pair_adjustments(std::abs(lf / 255.0f - lc / 255.0f) * 0.45f + 0.28f - d, f, x, color_mode);
}

inline std::size_t background(const ColorRanking& ranking, std::span<const PaletteEntry> palette,
                              std::uint8_t color_mode, std::uint8_t background_mode, const ConversionSettings& settings,
                              std::size_t fg) {
  const RenderStyleSettings& style = settings.render_style;
  const bool restricted = !(color_mode == 1 || color_mode == 2 || settings.use_ice || background_mode == 1 ||
                            background_mode == 2);
  const auto bright = [&](std::size_t i) { return i < palette.size() && palette[i].bright; };
  std::size_t total = 0;
  for (const RankedColor& r : ranking) {
    total += r.count;
  }
  const auto total_f = static_cast<float>(total == 0 ? 1 : total);
  std::optional<std::size_t> best;
  float best_score = 0.0f;
  for (const RankedColor& candidate : ranking) {
    const std::size_t x = candidate.index;
    if (restricted && bright(x)) {
      continue;
    }
    float share = static_cast<float>(candidate.count) / total_f;
    if (x == fg) {
      share = share - 0.06f;
    }
    float score = share + pair_score(fg, x, palette, color_mode) * style.safe_color_pairs * 0.24f;
    if (x == 0) {
      score = score + style.black_separator_bias * 0.1f;
    }
    score = score + std::clamp(1.0f - palette_luma(palette, x) / 255.0f, 0.0f, 1.0f) * style.background_restraint *
                        0.08f;
    if (fg > 7) {
      if (x == (fg & 7)) {
        score = score + style.edge_fade_bias * 0.1f;
      } else if (x == 0) {
        score = score - style.edge_fade_bias * 0.05f;
      }
    }
    if (!best || score > best_score) {
      best = x;
      best_score = score;
    }
  }
  if (best) {
    return *best;
  }
  for (const RankedColor& r : ranking) {
    if (restricted ? !bright(r.index) : r.index != fg) {
      return r.index;
    }
  }
  return 0;
}

}  // namespace quib::plain
