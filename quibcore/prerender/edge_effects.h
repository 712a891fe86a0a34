#pragma once
// The filters that draw from an edge map: the edge-detection and toon effects, and the outline pass
// that ends the pre-render pipeline.

#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/model/enums.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// Pulls the image toward a white sheet with dark lines where the edges are strong.
void apply_edge_detect(PixelBuffer& pixels, int w, int h, EdgeMode mode, float strength);

// Posterises the HSV value to max(levels, 2) − 1 steps, then inks the XDoG edges by edge_strength.
void apply_toon(PixelBuffer& pixels, int w, int h, int levels, float edge_strength);

// Outline steps: a strong pixel survives only with at least two strong neighbours (clamped
// sampling), and every kept pixel raises its 3x3 neighbourhood to k (centre), 0.74·k (edge
// neighbours) and 0.48·k (diagonals) by maximum.
FloatMap drop_isolated(const FloatMap& strong, int w, int h);
FloatMap spread_outline(const FloatMap& kept, int w, int h);

// Darkens the strongest, non-isolated contours of the RGBA image in place (alpha untouched).
void apply_edge_outline(std::span<std::uint8_t> rgba, int w, int h, EdgeMode mode, float strength);
// The same on a copy of `rgba` (exactly w·h pixels), which is returned.
PixelBytes edge_outlined_copy(std::span<const std::uint8_t> rgba, int w, int h, EdgeMode mode,
                              float strength);
// The pass from its edge map on: `raw` is the edge map before its scaling by `peak`, its largest
// value (one value per pixel, no NaN), as edge_map_unscaled gives it.
void apply_edge_outline_from_map(std::span<std::uint8_t> rgba, int w, int h, std::span<const float> raw, float peak,
                                 float strength);

}  // namespace quib
