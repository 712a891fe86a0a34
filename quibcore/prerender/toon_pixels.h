#pragma once
// The per-pixel steps of the toon effect over runs of pixels, many pixels per vector.

#include <cstddef>

#include "quibcore/color/rgb.h"

namespace quib {

// Value stepped to multiples of 1/k, saturation lifted: pixel = hsv_to_rgb(h, clamp(s·1.1 + 0.03),
// clamp(round(v·k) / k)) with (h, s, v) = rgb_to_hsv(pixel).
void toon_posterize(Rgbf* pixels, std::size_t n, float k);

// The ink of the toon lines: with q = clamp((clamp(e) − 0.24) / 0.76)^0.72 from the edge value e,
// pixel = blend_rgb(pixel, black, q·t). `edges` is used as scratch.
void toon_ink(Rgbf* pixels, float* edges, std::size_t n, float t);

}  // namespace quib
