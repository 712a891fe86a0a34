#pragma once
// Mode 1's view of a cell: a half block when the samples split cleanly into two colours between
// top and bottom or left and right, otherwise a shade as dense as the main colour is dominant.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quibcore/convert/color_pair.h"

namespace quib {

// The most frequent index of a set of samples (the lower index on equal counts) and its share.
struct DominantColor {
  std::size_t index = 0;
  float share = 0.0f;

  friend bool operator==(const DominantColor&, const DominantColor&) = default;
};

enum class SplitKind : std::uint8_t { Horizontal = 0, Vertical = 1, None = 2 };

// A two-colour split of a cell: first is the top (or left) half, second the bottom (or right).
struct GeometricMatch {
  SplitKind kind = SplitKind::None;
  std::size_t first = 0;
  std::size_t second = 0;
  float strength = 0.0f;

  friend bool operator==(const GeometricMatch&, const GeometricMatch&) = default;
};

// The base tolerance raised by the halfblock curve bias, at most 0.95.
float adjusted_geometry_tolerance(float geometry_tolerance, float halfblock_curve_bias);

std::optional<DominantColor> dominant_partition(std::span<const std::size_t> values);
// Sample rows [min(R, from), min(R, to)) of a grid sw samples wide, R rows high.
std::optional<DominantColor> dominant_rows(std::span<const std::size_t> samples, std::size_t sw, std::size_t from,
                                           std::size_t to);
// Sample columns [min(sw, from), min(sw, to)) over all sh rows.
std::optional<DominantColor> dominant_cols(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                                           std::size_t from, std::size_t to);

// A horizontal or vertical split whose halves are each at least 1 - tolerance pure (never less
// than half); on equal strength the horizontal split is kept.
GeometricMatch detect_geometric_match(std::span<const std::size_t> samples, std::size_t sw, std::size_t sh,
                                      float tolerance);

// True when no split can be found in a full sw x sh grid whose colours are ranked in `ranking`: a
// split needs two colours that each fill at least half of a half, and no second colour is that
// frequent. (A colour left out of the ranking can be in a split, but never in one of the ranked
// pair that half_block_for_match looks for.)
bool split_ruled_out(const ColorRanking& ranking, std::size_t sw, std::size_t sh);

// The half block that draws `match` with `fg` as foreground and `bg` behind it, or nothing when the
// split is not exactly that pair.
std::optional<std::uint8_t> half_block_for_match(const GeometricMatch& match, std::size_t fg, std::size_t bg);

struct ShadeThresholds {
  float full = 0.0f;
  float dark = 0.0f;
  float medium = 0.0f;
  float light = 0.0f;
};

// A higher outline priority lowers every threshold, so shades come out denser.
ShadeThresholds shade_thresholds(float outline_priority);

// The shade for a cell whose top-ranked index holds `share` of the samples.
std::uint8_t choose_shade_code(float share, std::size_t fg, float outline_priority);

}  // namespace quib
