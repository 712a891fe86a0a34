#pragma once
// Edge maps of a byte image: the contour strength (0..1 per pixel) that the edge-detection and
// toon effects and the final outline pass draw from.

#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/model/enums.h"
#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// Edge map of the RGBA image (w·h pixels) by `mode`; Laplacian for any mode other than Sobel and XDoG.
FloatMap edge_map_rgba(int w, int h, std::span<const std::uint8_t> rgba, EdgeMode mode);

// The edge map before its last normalisation: the edge map is `map` normalised by `peak` (its
// largest value, at least 0), so a caller can fold that step into its own pass. The map is not
// value-initialised: it is written once, by the last blur. Its plane goes back to the store of
// reused planes when the map is dropped.
struct RawEdgeMap {
  box_stream::ReusedPlane map;
  float peak = 0.0f;
};
RawEdgeMap edge_map_unscaled(int w, int h, std::span<const std::uint8_t> rgba, EdgeMode mode);

struct SobelResult {
  FloatMap magnitude;
  std::vector<std::uint8_t> direction;  // 0 horizontal, 1 and 3 diagonal, 2 vertical gradient
};
SobelResult sobel_mag_dir(const FloatMap& map, int w, int h);

// Scales the map so its largest value becomes 1 (left alone when that value is about 0).
void normalize_map(FloatMap& map);

// Keeps thin, locally dominant lines and suppresses broad gradients.
FloatMap outline_emphasis(const FloatMap& map, int w, int h);

}  // namespace quib
