#pragma once
// Ranking the sampled palette indices and turning them into a valid foreground/background pair:
// the background choice, the two-colour pattern of the samples, the distinct-background rule and
// the normalisation that keeps bright colours out of restricted backgrounds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "quibcore/color/palette.h"
#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/small_list.h"
#include "quibcore/model/conversion_settings.h"

namespace quib {

struct RankedColor {
  std::size_t index = 0;
  std::size_t count = 0;

  friend bool operator==(const RankedColor&, const RankedColor&) = default;
};

// By count descending, then index ascending.
using ColorRanking = SmallList<RankedColor, MAX_CELL_SAMPLES>;

// One value per sample: 1 for the foreground, 0 for the background.
using SamplePattern = SmallList<float, MAX_CELL_SAMPLES>;

struct CellAssignment {
  std::uint8_t code = 0x20;
  std::size_t fg = 0;
  std::size_t bg = 0;

  friend bool operator==(const CellAssignment&, const CellAssignment&) = default;
};

inline constexpr std::uint8_t CODE_SPACE = 0x20;
inline constexpr std::uint8_t CODE_LIGHT_SHADE = 0xB0;
inline constexpr std::uint8_t CODE_MEDIUM_SHADE = 0xB1;
inline constexpr std::uint8_t CODE_DARK_SHADE = 0xB2;
inline constexpr std::uint8_t CODE_FULL_BLOCK = 0xDB;
inline constexpr std::uint8_t CODE_LOWER_HALF = 0xDC;
inline constexpr std::uint8_t CODE_LEFT_HALF = 0xDD;
inline constexpr std::uint8_t CODE_RIGHT_HALF = 0xDE;
inline constexpr std::uint8_t CODE_UPPER_HALF = 0xDF;

constexpr bool is_half_block(std::uint8_t code) { return code >= CODE_LOWER_HALF && code <= CODE_UPPER_HALF; }
constexpr bool is_shade(std::uint8_t code) { return code >= CODE_LIGHT_SHADE && code <= CODE_DARK_SHADE; }

// True when every index of the list is the same (or the list is empty): one OR over the list,
// and a single branch, for the many cells of one flat colour.
inline bool all_same_index(std::span<const std::size_t> indices) {
  std::size_t differs = 0;
  for (std::size_t s : indices) {
    differs |= s ^ indices.front();
  }
  return differs == 0;
}

// Counts of the indices below `palette_length` in order of first appearance (a cell has at most
// 32 samples).
ColorRanking count_colors(std::span<const std::size_t> indices,
                          std::size_t palette_length = std::numeric_limits<std::size_t>::max());

// The same counts ranked.
ColorRanking ranked_color_counts(std::span<const std::size_t> indices,
                                 std::size_t palette_length = std::numeric_limits<std::size_t>::max());

// The top-ranked index, or 0 when nothing was ranked.
std::size_t top_ranked_index(const ColorRanking& ranking);

// The ranked index that scores best as a background behind `fg` under the render style; bright
// candidates are skipped on outputs that cannot show them.
std::size_t choose_background_index(const ColorRanking& ranking, std::span<const PaletteEntry> palette,
                                    std::uint8_t color_mode, std::uint8_t background_mode,
                                    const ConversionSettings& settings, std::size_t fg);

// The adjustments of the pair score for the low three bits u of the foreground and k of the
// candidate, as the additions the score makes in order; one that does not apply adds -0.0f.
struct PairSteps {
  std::array<float, 6> before{};  // before the grey test of the 16 colours
  std::array<float, 2> after{};
};
PairSteps pair_steps(std::size_t u, std::size_t k, bool sixteen_colour_terms);

// choose_background_index for every cell of one conversion: what the score reads of each palette
// entry (its luma, its darkness term, whether it is bright) is looked up in tables built once.
class BackgroundScoring {
 public:
  BackgroundScoring(std::span<const PaletteEntry> palette, std::uint8_t color_mode, std::uint8_t background_mode,
                    const ConversionSettings& settings);

  // The same index as choose_background_index with this palette, output and settings.
  std::size_t choose(const ColorRanking& ranking, std::size_t fg) const;

 private:
  static constexpr std::size_t TABLE_SIZE = 256;

  std::span<const PaletteEntry> palette_;
  std::uint8_t color_mode_ = 0;
  bool restricted_ = false;
  RenderStyleSettings style_;
  std::array<float, TABLE_SIZE> luma_unit_{};
  std::array<float, TABLE_SIZE> restraint_{};
  std::array<bool, TABLE_SIZE> bright_{};
  std::array<PairSteps, 64> steps_{};
};

// 1 for samples that belong to `fg`, 0 for those that belong to `bg`.
SamplePattern classify_samples_to_pair(std::span<const std::size_t> indices, std::size_t fg, std::size_t bg,
                                       std::span<const PaletteEntry> palette);

// A background that differs from the foreground, unless the glyph shows only one of them.
std::size_t ensure_distinct_background_index(std::uint8_t code, std::size_t fg, std::size_t bg,
                                             const ColorRanking& ranking, std::span<const PaletteEntry> palette,
                                             bool unrestricted);

// The glyph that shows the same picture with foreground and background exchanged, where one exists.
std::uint8_t invert_code_for_swap(std::uint8_t code);

// Puts a bright colour of a restricted output into the foreground and makes spaces and full
// blocks canonical (a space has foreground 0, a full block background 0).
CellAssignment normalize_cell_assignment(std::uint8_t code, std::size_t fg, std::size_t bg,
                                         std::span<const PaletteEntry> palette, bool unrestricted);

}  // namespace quib
