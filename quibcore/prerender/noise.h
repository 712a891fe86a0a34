#pragma once
// Deterministic noise: an integer hash of the pixel position, so the same image and settings always
// give the same grain.

#include <cstdint>

#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// A value in 0..1 from (x, y, seed); (0, 0, 0) gives 0.
float pseudo_noise_2d(std::uint32_t x, std::uint32_t y, std::uint32_t seed);

// Colour noise (three independent offsets) or, with film_grain, one monochrome offset per pixel.
void apply_noise(PixelBuffer& pixels, int w, int h, bool film_grain, float amount);

}  // namespace quib
