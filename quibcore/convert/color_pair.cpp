#include "quibcore/convert/color_pair.h"

#include <algorithm>
#include <array>
#include <bit>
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

}  // namespace

PairSteps pair_steps(std::size_t u, std::size_t k, bool sixteen_colour_terms) {
  // A step that does not apply adds -0.0f: x + -0.0f is x for every float, -0 included, so the
  // score takes the same values as when it branches around the step.
  constexpr float NONE = -0.0f;
  const bool any0 = u == 0 || k == 0;
  const bool any6 = u == 6 || k == 6;
  const bool any7 = u == 7 || k == 7;
  PairSteps steps;
  steps.before = {u == k ? 0.24f : NONE,
                  any6 ? 0.1f : NONE,
                  (u == 1 || u == 3) && (k == 1 || k == 3) ? 0.08f : NONE,
                  any7 ? 0.06f : NONE,
                  any0 ? 0.12f : NONE,
                  sixteen_colour_terms && any0 ? 0.08f : NONE};
  steps.after = {any7 ? -0.08f : NONE, is_pair(u, k, 2, 4) ? -0.12f : is_pair(u, k, 2, 5) ? -0.08f : NONE};
  return steps;
}

namespace {

// The parts of the pair score that depend on F alone, worked out once per cell.
class PairScore {
 public:
  PairScore(std::size_t f, float f_luma_unit, std::span<const PaletteEntry> palette, std::uint8_t color_mode)
      : f_(f),
        f_luma_unit_(f_luma_unit),
        f_in_palette_(f < palette.size()),
        f_rgb_(f_in_palette_ ? entry_rgb(palette[f]) : 0u),
        palette_(palette),
        sixteen_colour_terms_(color_mode < 2) {}

  // How well X sits behind F as a colour pair, before the render style weighs it; `steps` are the
  // pair_steps of F's and X's low bits. The additions and subtractions of the score, in order.
  float operator()(std::size_t x, float x_luma_unit, const PairSteps& steps) const {
    if (x == f_) {
      return -0.4f;
    }
    float d = 0.0f;
    if (f_in_palette_ && x < palette_.size()) {
      d = std::sqrt(weighted_rgb_sq(f_rgb_, entry_rgb(palette_[x]))) / 255.0f * 0.08f;
    }
    float v = std::abs(f_luma_unit_ - x_luma_unit) * 0.45f + 0.28f - d;
    for (float step : steps.before) {
      v = v + step;
    }
    // Grey 8 of the 16 colours pairs badly; x - 0.06f is x + -0.06f.
    v = v + (sixteen_colour_terms_ && (f_ == 8 || x == 8) ? -0.06f : -0.0f);
    for (float step : steps.after) {
      v = v + step;
    }
    return v;
  }

 private:
  std::size_t f_;
  float f_luma_unit_;
  bool f_in_palette_;
  std::uint32_t f_rgb_;
  std::span<const PaletteEntry> palette_;
  bool sixteen_colour_terms_;
};

bool restricted_background(std::uint8_t color_mode, std::uint8_t background_mode, const ConversionSettings& settings) {
  return !(color_mode == 1 || color_mode == 2 || settings.use_ice || background_mode == 1 || background_mode == 2);
}

// luma / 255 of an entry (0 outside the palette), as the score divides it.
float luma_unit(std::span<const PaletteEntry> palette, std::size_t index) {
  return palette_luma(palette, index) / 255.0f;
}

// The darkness term of a background candidate: darker backgrounds are favoured.
float restraint_term(float x_luma_unit, float background_restraint) {
  return std::clamp(1.0f - x_luma_unit, 0.0f, 1.0f) * background_restraint * 0.08f;
}

// Per palette entry, what the score reads of it: `Entries` gives luma_unit (x), restraint (x),
// bright (x) and the pair_steps of two low-bit families, from tables or worked out on the spot,
// with the same values either way.
template <class Entries>
std::size_t choose_background(const ColorRanking& ranking, const Entries& entries,
                              std::span<const PaletteEntry> palette, std::uint8_t color_mode, bool restricted,
                              const RenderStyleSettings& style, std::size_t fg) {
  std::size_t total = 0;
  for (const RankedColor& r : ranking) {
    total += r.count;
  }
  const auto total_f = static_cast<float>(total == 0 ? 1 : total);
  const PairScore pair_score(fg, entries.luma_unit(fg), palette, color_mode);
  const float pair_weight = style.safe_color_pairs;
  const float black_bonus = style.black_separator_bias * 0.1f;
  const float fade_twin_bonus = style.edge_fade_bias * 0.1f;
  const float fade_black_cost = style.edge_fade_bias * 0.05f;
  const bool bright_fg = fg > 7;
  const std::size_t twin = fg & 7;

  bool scored = false;
  std::size_t best = 0;
  float best_score = 0.0f;
  for (const RankedColor& candidate : ranking) {
    const std::size_t x = candidate.index;
    if (restricted && entries.bright(x)) {
      continue;
    }
    float share = static_cast<float>(candidate.count) / total_f;
    if (x == fg) {
      share = share - 0.06f;
    }
    const float v = pair_score(x, entries.luma_unit(x), entries.steps(fg & 7, x & 7));
    float score = share + v * pair_weight * 0.24f;
    if (x == 0) {
      score = score + black_bonus;
    }
    score = score + entries.restraint(x);
    if (bright_fg) {
      if (x == twin) {
        score = score + fade_twin_bonus;
      } else if (x == 0) {
        score = score - fade_black_cost;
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
    if (restricted ? !entries.bright(r.index) : r.index != fg) {
      return r.index;
    }
  }
  return 0;
}

// The entries' values worked out on each call.
struct EntriesOnTheSpot {
  std::span<const PaletteEntry> palette;
  float background_restraint = 0.0f;
  bool sixteen_colour_terms = false;

  float luma_unit(std::size_t x) const { return quib::luma_unit(palette, x); }
  PairSteps steps(std::size_t u, std::size_t k) const { return pair_steps(u, k, sixteen_colour_terms); }
  float restraint(std::size_t x) const { return restraint_term(luma_unit(x), background_restraint); }
  bool bright(std::size_t x) const { return is_bright(palette, x); }
};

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

namespace {

// Count descending, then index ascending.
void sort_ranking(ColorRanking& ranking) {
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
}

// The ranking of at most 32 indices all below 256 (a cell's samples on either palette) into
// `ranking`; false, leaving it alone, when the list is not of that kind. The indices come out of a
// bit set in ascending order, and a counting sort by count, which keeps that order among equal
// counts, ranks them: no comparisons between entries, however many distinct colours a cell has.
bool rank_small_indices(std::span<const std::size_t> indices, std::size_t palette_length, ColorRanking& ranking) {
  constexpr std::size_t TABLE = 256;
  if (indices.size() > MAX_CELL_SAMPLES) {
    return false;
  }
  if (all_same_index(indices)) {
    ranking.clear();
    if (!indices.empty() && indices.front() < palette_length) {
      ranking.push_back({indices.front(), indices.size()});
    }
    return true;
  }
  // Written at each counted index before it is read, so it needs no clearing.
  std::array<std::uint8_t, TABLE> count_of;
  for (std::size_t s : indices) {
    if (s < palette_length) {
      if (s >= TABLE) {
        return false;
      }
      count_of[s] = 0;
    }
  }
  // The set of counted indices, kept in registers (a set in memory would chain each sample's
  // update to the last one's store).
  std::uint64_t present0 = 0;
  std::uint64_t present1 = 0;
  std::uint64_t present2 = 0;
  std::uint64_t present3 = 0;
  for (std::size_t s : indices) {
    if (s < palette_length) {
      ++count_of[s];
      // Masks, not branches: which word a sample lands in is as unpredictable as its colour.
      const std::uint64_t bit = std::uint64_t{1} << (s % 64);
      const std::size_t word = s / 64;
      present0 |= bit & (std::uint64_t{0} - static_cast<std::uint64_t>(word == 0));
      present1 |= bit & (std::uint64_t{0} - static_cast<std::uint64_t>(word == 1));
      present2 |= bit & (std::uint64_t{0} - static_cast<std::uint64_t>(word == 2));
      present3 |= bit & (std::uint64_t{0} - static_cast<std::uint64_t>(word == 3));
    }
  }
  const std::array<std::uint64_t, TABLE / 64> present{present0, present1, present2, present3};
  // The indices in ascending order, and how many of them have each count.
  std::array<std::uint8_t, MAX_CELL_SAMPLES> ascending;
  std::array<std::uint8_t, MAX_CELL_SAMPLES + 1> with_count{};
  std::size_t distinct = 0;
  std::size_t most = 0;
  for (std::size_t word = 0; word < present.size(); ++word) {
    for (std::uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
      const auto index = static_cast<std::uint8_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      ascending[distinct++] = index;
      ++with_count[count_of[index]];
      most = std::max<std::size_t>(most, count_of[index]);
    }
  }
  // The first place of each count, the highest count first.
  std::array<std::uint8_t, MAX_CELL_SAMPLES + 1> place;
  std::uint8_t next = 0;
  for (std::size_t count = most; count > 0; --count) {
    place[count] = next;
    next = static_cast<std::uint8_t>(next + with_count[count]);
  }
  std::array<std::uint8_t, MAX_CELL_SAMPLES> ranked;
  for (std::size_t i = 0; i < distinct; ++i) {
    ranked[place[count_of[ascending[i]]]++] = ascending[i];
  }
  ranking.clear();
  for (std::size_t i = 0; i < distinct; ++i) {
    ranking.push_back({ranked[i], count_of[ranked[i]]});
  }
  return true;
}

}  // namespace

ColorRanking ranked_color_counts(std::span<const std::size_t> indices, std::size_t palette_length) {
  ColorRanking ranking;
  if (!rank_small_indices(indices, palette_length, ranking)) {
    ranking = count_colors(indices, palette_length);
    sort_ranking(ranking);
  }
  return ranking;
}

std::size_t top_ranked_index(const ColorRanking& ranking) { return ranking.empty() ? 0 : ranking.front().index; }

std::size_t choose_background_index(const ColorRanking& ranking, std::span<const PaletteEntry> palette,
                                    std::uint8_t color_mode, std::uint8_t background_mode,
                                    const ConversionSettings& settings, std::size_t fg) {
  const RenderStyleSettings& style = settings.render_style;
  return choose_background(ranking, EntriesOnTheSpot{palette, style.background_restraint, color_mode < 2}, palette,
                           color_mode, restricted_background(color_mode, background_mode, settings), style, fg);
}

BackgroundScoring::BackgroundScoring(std::span<const PaletteEntry> palette, std::uint8_t color_mode,
                                     std::uint8_t background_mode, const ConversionSettings& settings)
    : palette_(palette),
      color_mode_(color_mode),
      restricted_(restricted_background(color_mode, background_mode, settings)),
      style_(settings.render_style) {
  for (std::size_t x = 0; x < TABLE_SIZE; ++x) {
    luma_unit_[x] = quib::luma_unit(palette, x);
    restraint_[x] = restraint_term(luma_unit_[x], style_.background_restraint);
    bright_[x] = is_bright(palette, x);
  }
  for (std::size_t u = 0; u < 8; ++u) {
    for (std::size_t k = 0; k < 8; ++k) {
      steps_[u * 8 + k] = pair_steps(u, k, color_mode < 2);
    }
  }
}

std::size_t BackgroundScoring::choose(const ColorRanking& ranking, std::size_t fg) const {
  // Indices past the tables (never ranked from a palette of the outputs) are worked out on the spot.
  struct Tables {
    const BackgroundScoring& scoring;
    EntriesOnTheSpot spot;

    float luma_unit(std::size_t x) const { return x < TABLE_SIZE ? scoring.luma_unit_[x] : spot.luma_unit(x); }
    float restraint(std::size_t x) const { return x < TABLE_SIZE ? scoring.restraint_[x] : spot.restraint(x); }
    bool bright(std::size_t x) const { return x < TABLE_SIZE ? scoring.bright_[x] : spot.bright(x); }
    const PairSteps& steps(std::size_t u, std::size_t k) const { return scoring.steps_[u * 8 + k]; }
  };
  const Tables tables{*this, {palette_, style_.background_restraint, color_mode_ < 2}};
  return choose_background(ranking, tables, palette_, color_mode_, restricted_, style_, fg);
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
