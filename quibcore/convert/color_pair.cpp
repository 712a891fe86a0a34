#include "quibcore/convert/color_pair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "quibcore/color/color_space.h"

namespace quib {
namespace {

bool is_bright(std::span<const PaletteEntry> palette, std::size_t index) {
  return index < palette.size() && palette[index].bright;
}

// A colour outside the palette counts as black.
std::uint32_t index_rgb(std::span<const PaletteEntry> palette, std::size_t index) {
  return index < palette.size() ? entry_rgb(palette[index]) : 0u;
}

bool is_pair(std::size_t u, std::size_t k, std::size_t a, std::size_t b) {
  return (u == a && k == b) || (u == b && k == a);
}

// How well X sits behind F as a colour pair, before the render style weighs it.
float pair_score(std::size_t f, std::size_t x, std::span<const PaletteEntry> palette, std::uint8_t color_mode) {
  if (x == f) {
    return -0.4f;
  }
  const std::size_t u = f & 7;
  const std::size_t k = x & 7;
  const float lf = palette_luma(palette, f);
  const float lc = palette_luma(palette, x);
  float d = 0.0f;
  if (f < palette.size() && x < palette.size()) {
    d = std::sqrt(weighted_rgb_sq(entry_rgb(palette[f]), entry_rgb(palette[x]))) / 255.0f * 0.08f;
  }
  float v = std::abs(lf / 255.0f - lc / 255.0f) * 0.45f + 0.28f - d;
  const bool any0 = u == 0 || k == 0;
  const bool any6 = u == 6 || k == 6;
  const bool any7 = u == 7 || k == 7;
  if (u == k) {
    v += 0.24f;
  }
  if (any6) {
    v += 0.1f;
  }
  if ((u == 1 || u == 3) && (k == 1 || k == 3)) {
    v += 0.08f;
  }
  if (any7) {
    v += 0.06f;
  }
  if (any0) {
    v += 0.12f;
  }
  if (color_mode < 2) {
    if (any0) {
      v += 0.08f;
    }
    if (f == 8 || x == 8) {
      v -= 0.06f;
    }
  }
  if (any7) {
    v -= 0.08f;
  }
  if (is_pair(u, k, 2, 4)) {
    v -= 0.12f;
  } else if (is_pair(u, k, 2, 5)) {
    v -= 0.08f;
  }
  return v;
}

}  // namespace

ColorRanking count_colors(std::span<const std::size_t> indices, std::size_t palette_length) {
  // Indices of the 256-colour palette and below find their entry through a per-thread slot table
  // whose entries count only when stamped by this call (no clearing per call: a cell counts its
  // colours five times); any larger index (not produced by the samplers) searches the entries.
  constexpr std::size_t SLOTS = 256;
  struct SlotTable {
    std::array<std::uint32_t, SLOTS> stamp{};
    std::array<std::uint8_t, SLOTS> position{};
    std::uint32_t call = 0;
  };
  thread_local SlotTable table;
  if (++table.call == 0) {
    table.stamp.fill(0);
    table.call = 1;
  }
  const std::uint32_t call = table.call;
  ColorRanking counts;
  for (std::size_t index : indices) {
    if (index >= palette_length) {
      continue;
    }
    if (index < SLOTS) {
      if (table.stamp[index] == call) {
        ++counts[table.position[index]].count;
      } else if (counts.size() < counts.capacity()) {
        table.stamp[index] = call;
        table.position[index] = static_cast<std::uint8_t>(counts.size());
        counts.push_back({index, 1});
      }
      continue;
    }
    RankedColor* found =
        std::find_if(counts.begin(), counts.end(), [index](const RankedColor& r) { return r.index == index; });
    if (found != counts.end()) {
      ++found->count;
    } else {
      counts.push_back({index, 1});
    }
  }
  return counts;
}

ColorRanking ranked_color_counts(std::span<const std::size_t> indices, std::size_t palette_length) {
  ColorRanking ranking = count_colors(indices, palette_length);
  // Insertion sort: a handful of entries, usually already in order.
  for (std::size_t i = 1; i < ranking.size(); ++i) {
    const RankedColor item = ranking[i];
    std::size_t j = i;
    for (; j > 0 && (ranking[j - 1].count < item.count ||
                     (ranking[j - 1].count == item.count && ranking[j - 1].index > item.index));
         --j) {
      ranking[j] = ranking[j - 1];
    }
    ranking[j] = item;
  }
  return ranking;
}

std::size_t top_ranked_index(const ColorRanking& ranking) { return ranking.empty() ? 0 : ranking.front().index; }

std::size_t choose_background_index(const ColorRanking& ranking, std::span<const PaletteEntry> palette,
                                    std::uint8_t color_mode, std::uint8_t background_mode,
                                    const ConversionSettings& settings, std::size_t fg) {
  const RenderStyleSettings& style = settings.render_style;
  const bool restricted = !(color_mode == 1 || color_mode == 2 || settings.use_ice || background_mode == 1 ||
                            background_mode == 2);
  std::size_t total = 0;
  for (const RankedColor& r : ranking) {
    total += r.count;
  }
  const auto total_f = static_cast<float>(total == 0 ? 1 : total);

  bool scored = false;
  std::size_t best = 0;
  float best_score = 0.0f;
  for (const RankedColor& candidate : ranking) {
    const std::size_t x = candidate.index;
    if (restricted && is_bright(palette, x)) {
      continue;
    }
    float share = static_cast<float>(candidate.count) / total_f;
    if (x == fg) {
      share = share - 0.06f;
    }
    const float v = pair_score(fg, x, palette, color_mode);
    float score = share + v * style.safe_color_pairs * 0.24f;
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
    if (!scored || score > best_score) {
      scored = true;
      best = x;
      best_score = score;
    }
  }
  if (scored) {
    return best;
  }
  for (const RankedColor& r : ranking) {
    if (restricted ? !is_bright(palette, r.index) : r.index != fg) {
      return r.index;
    }
  }
  return 0;
}

SamplePattern classify_samples_to_pair(std::span<const std::size_t> indices, std::size_t fg, std::size_t bg,
                                       std::span<const PaletteEntry> palette) {
  SamplePattern pattern;
  const std::uint32_t f = index_rgb(palette, fg);
  const std::uint32_t b = index_rgb(palette, bg);
  for (std::size_t s : indices) {
    float value = 1.0f;
    if (fg != bg && s != fg) {
      if (s == bg) {
        value = 0.0f;
      } else if (s < palette.size()) {
        const std::uint32_t c = entry_rgb(palette[s]);
        value = weighted_rgb_sq(c, f) < weighted_rgb_sq(c, b) ? 1.0f : 0.0f;
      }
    }
    pattern.push_back(value);
  }
  return pattern;
}

std::size_t ensure_distinct_background_index(std::uint8_t code, std::size_t fg, std::size_t bg,
                                             const ColorRanking& ranking, std::span<const PaletteEntry> palette,
                                             bool unrestricted) {
  if (fg != bg || code == CODE_SPACE || code == CODE_FULL_BLOCK) {
    return bg;
  }
  if (!unrestricted) {
    for (const RankedColor& r : ranking) {
      if (r.index != bg && !is_bright(palette, r.index)) {
        return r.index;
      }
    }
  }
  for (const RankedColor& r : ranking) {
    if (r.index != bg) {
      // A bright index is lowered to its dark twin where the output cannot show it behind text.
      const bool lower = !unrestricted && palette.size() >= 16 && r.index >= 8;
      return lower ? r.index - 8 : r.index;
    }
  }
  return 0;
}

std::uint8_t invert_code_for_swap(std::uint8_t code) {
  switch (code) {
    case CODE_SPACE: return CODE_FULL_BLOCK;
    case CODE_FULL_BLOCK: return CODE_SPACE;
    case CODE_LIGHT_SHADE: return CODE_DARK_SHADE;
    case CODE_DARK_SHADE: return CODE_LIGHT_SHADE;
    default: return code;
  }
}

CellAssignment normalize_cell_assignment(std::uint8_t code, std::size_t fg, std::size_t bg,
                                         std::span<const PaletteEntry> palette, bool unrestricted) {
  CellAssignment cell{code, fg, bg};
  if (!unrestricted) {
    if (!is_half_block(cell.code) && palette_luma(palette, cell.bg) > palette_luma(palette, cell.fg)) {
      std::swap(cell.fg, cell.bg);
      cell.code = invert_code_for_swap(cell.code);
    }
    if (cell.bg >= 8) {
      if (is_half_block(cell.code) || cell.fg >= 8) {
        cell.bg = cell.bg & 7;
      } else {
        std::swap(cell.fg, cell.bg);
        cell.code = invert_code_for_swap(cell.code);
      }
    }
  }
  if (cell.code == CODE_SPACE) {
    if (cell.bg != 0) {
      return {CODE_SPACE, 0, cell.bg};
    }
    return cell.fg != 0 ? CellAssignment{CODE_FULL_BLOCK, cell.fg, 0} : CellAssignment{CODE_SPACE, 0, 0};
  }
  if (cell.code == CODE_FULL_BLOCK) {
    if (cell.fg != 0) {
      return {CODE_FULL_BLOCK, cell.fg, 0};
    }
    return cell.bg != 0 ? CellAssignment{CODE_SPACE, 0, cell.bg} : CellAssignment{CODE_FULL_BLOCK, 0, 0};
  }
  return cell;
}

}  // namespace quib
