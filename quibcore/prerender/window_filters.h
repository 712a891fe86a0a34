#pragma once
// Filters whose cost grows with their window: median, bilateral, motion blur and morphology.
// Each reads its input as a snapshot and returns a new buffer.

#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

// Per-channel median of the (2r + 1)² window with clamped coordinates; r is at most 4.
PixelBuffer median_filter(const PixelBuffer& pixels, int w, int h, int r);

// Edge-preserving blur: spatial weight by distance, range weight by colour difference.
PixelBuffer blur_pixels_bilateral(const PixelBuffer& pixels, int w, int h, int radius, float strength);
// The same into `out` (not `pixels`), resized to the image; a buffer kept from an earlier call
// saves allocating and faulting in a fresh one.
void blur_pixels_bilateral_into(const PixelBuffer& pixels, PixelBuffer& out, int w, int h, int radius,
                                float strength);

// Weighted line average of 2r + 1 taps along the angle (0 degrees smears rows, 90 columns).
PixelBuffer motion_blur(const PixelBuffer& pixels, int w, int h, int r, float angle_deg);

// Per-channel maximum (dilate) or minimum (erode) over the diamond |dx| + |dy| ≤ r.
PixelBuffer morphology_pass(const PixelBuffer& pixels, int w, int h, int r, bool dilate);

}  // namespace quib
