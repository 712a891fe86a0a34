#pragma once
// Where on the grid the cleanup passes act, and how hard: the focus weighting around the picture's
// centre and the 3x3 neighbourhood every pass reads.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quib {

struct GridPosition {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  friend bool operator==(const GridPosition&, const GridPosition&) = default;
};

// The up to eight in-grid neighbours of a cell, rows top to bottom, left to right within a row.
struct NeighborPositions {
  std::array<GridPosition, 8> items{};
  std::size_t count = 0;

  const GridPosition* begin() const { return items.data(); }
  const GridPosition* end() const { return items.data() + count; }
  std::size_t size() const { return count; }
};

NeighborPositions neighbor_positions(std::uint64_t x, std::uint64_t y, std::uint64_t width,
                                     std::uint64_t height);

// 1 at the exact centre of the picture, falling to 0 along an ellipse towards the edges.
float focus_centre(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height);

// How much cleanup a cell takes: 1 away from the focus region, down to 0.15 at its centre as
// `focus` (clamped to 0..1) rises, so the middle of the picture is protected.
float cleanup_weight(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height,
                     float focus);

// min(strength, 1)^1.35, the part of a pass's per-cell weight that only the slider sets.
float pass_strength_power(float strength);

// A cell's weight in a pass: its local factor (cleanup_weight, or Contrast Push's focus boost)
// times the strength power times 0.55, multiplied in that order.
inline float pass_weight(float local_factor, float strength_power) {
  return local_factor * strength_power * 0.55f;
}

// A cell takes part in a pass only from this weight up.
inline constexpr float MIN_PASS_WEIGHT = 0.12f;

}  // namespace quib
