#pragma once
// The point, tone and texture filters of the effects stage (those not built on a sliding window).
// Strengths arrive as stored; each filter clamps what it reads.

#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

void apply_watercolor(PixelBuffer& pixels, int w, int h, float strength);
// The same with `scratch` (not `pixels`) holding the smoothed image, so a kept buffer can serve.
void apply_watercolor(PixelBuffer& pixels, int w, int h, float strength, PixelBuffer& scratch);
void apply_pixelate(PixelBuffer& pixels, int w, int h, int size);
void apply_recovery(PixelBuffer& pixels, float shadow_recovery, float highlight_recovery);
void apply_bloom(PixelBuffer& pixels, int w, int h, float strength);
void apply_vignette(PixelBuffer& pixels, int w, int h, float strength);
void apply_sharpen(PixelBuffer& pixels, int w, int h, float strength);
void apply_unsharp(PixelBuffer& pixels, int w, int h, float strength);
void apply_emboss(PixelBuffer& pixels, int w, int h, float strength);
void apply_halftone(PixelBuffer& pixels, int w, int h, float strength);
void apply_stipple(PixelBuffer& pixels, int w, int h, float strength);
void apply_glitch(PixelBuffer& pixels, int w, int h, float strength);

}  // namespace quib
