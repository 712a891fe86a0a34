#pragma once
// Running-sum box filters and the blurs built from them. Their cost does not depend on the radius.

#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// Integer clamp(round(clamp(s, 0, 1) · max), 1, max).
int strength_to_radius(int max, float s);

// Separable box filter of a single-channel map (horizontal, then vertical) over 2r + 1 samples
// with clamped coordinates. An empty map or a non-positive size gives an empty map.
FloatMap box_blur(const FloatMap& map, int w, int h, int r);

// Box filter of each channel, every result clamped to 0..1. r ≤ 0 gives a copy.
PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r);
// Three box passes with radii r, r / 2 + 1 and r. r ≤ 0 gives a copy.
PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r);

// In-place forms of the same filters, for the pipeline's large buffers.
void box_blur_in_place(FloatMap& map, int w, int h, int r);
// box_blur of `in` into `out` (which may be `in`), with `scratch` as the intermediate; both are
// resized to the map's size, so buffers can be reused from call to call.
void box_blur_into(const FloatMap& in, FloatMap& out, FloatMap& scratch, int w, int h, int r);
void blur_pixels_box_in_place(PixelBuffer& pixels, int w, int h, int r);
void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r);

}  // namespace quib
