/*
 * Finds the in-grid 3x3 neighbourhood of a cell and the weights that decide how strongly a cleanup
 * pass touches each cell. The weights come from an elliptical falloff around the grid's centre, a
 * per-cell factor that shrinks there as focus rises, and a curve applied to the slider strength.
 */
#include "quibcore/postrender/cleanup_geometry.h"

#include <algorithm>
#include <cmath>

namespace quib {

NeighborPositions neighbor_positions(std::uint64_t x, std::uint64_t y, std::uint64_t width,
                                     std::uint64_t height) {
  NeighborPositions out;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) {
        continue;
      }
      // Unsigned wrap-around turns a step left of column 0 into a huge column, outside the grid.
      const std::uint64_t nx = x + static_cast<std::uint64_t>(static_cast<std::int64_t>(dx));
      const std::uint64_t ny = y + static_cast<std::uint64_t>(static_cast<std::int64_t>(dy));
      if (nx < width && ny < height) {
        // The centre is skipped, so at most eight positions are written: eight inside, five on an
        // edge, three in a corner.
        out.items[out.count++] = GridPosition{nx, ny};
      }
    }
  }
  return out;
}

float focus_centre(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height) {
  const float nx =
      (static_cast<float>(x) + 0.5f) / static_cast<float>(std::max<std::uint64_t>(width, 1)) - 0.5f;
  const float ny =
      (static_cast<float>(y) + 0.5f) / static_cast<float>(std::max<std::uint64_t>(height, 1)) - 0.5f;
  const float radius = std::sqrt(3.1f * (nx * nx) + 2.5f * (ny * ny));
  // The result reaches 0 once radius is at least 1/1.55, about 0.645. Example: a corner with nx
  // and ny near -0.49 gives radius about 1.16, which clamps to 0.
  return std::clamp(1.0f - 1.55f * radius, 0.0f, 1.0f);
}

float cleanup_weight(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height,
                     float focus) {
  const float f = std::clamp(focus, 0.0f, 1.0f);
  const float centre = focus_centre(x, y, width, height);
  // Example: focus 1 at the exact centre gives 1 - 0.78 = 0.22; focus 0 gives 1 everywhere.
  return std::clamp(1.0f - 0.78f * f * centre, 0.15f, 1.0f);
}

float pass_strength_power(float strength) {
  // Strengths above 1 are capped at 1. Example: 0.5 gives about 0.392.
  return std::pow(std::min(strength, 1.0f), 1.35f);
}

}  // namespace quib
