/*
 * Runs every enabled effect over an RGBA image in a fixed order. The image is converted to a float
 * pixel buffer once, then passes through blurs, painting and tone, sharpening, edges and toon,
 * print textures, noise and glitch, and last morphology. Only then is it written back into the
 * same span. Each step replaces or edits px in place, so each one sees the output of all earlier
 * steps.
 */
#include "quibcore/prerender/effects_stage.h"

#include <algorithm>
#include <utility>

#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/edge_effects.h"
#include "quibcore/prerender/effect_filters.h"
#include "quibcore/prerender/noise.h"
#include "quibcore/prerender/pixel_buffer.h"
#include "quibcore/prerender/window_filters.h"

namespace quib {

// Each condition repeats the guard of one step in apply_effects_stage. A guard added there but not
// here would leave that effect skipped whenever it is the only one set.
bool effects_stage_enabled(const PreRenderEffectsSettings& s) {
  return s.box_blur > 0.0f || s.gaussian_blur > 0.0f || s.median_blur_radius != 0 ||
         s.bilateral_strength > 0.0f || s.motion_blur > 0.0f || s.sharpen > 0.0f || s.unsharp_amount > 0.0f ||
         (s.edge_detect_mode != EdgeMode::None && s.edge_detect_strength > 0.0f) || s.emboss > 0.0f ||
         s.toon_levels >= 2 || s.toon_edge_strength > 0.0f || s.watercolor > 0.0f || s.pixelate_size >= 2 ||
         s.stipple > 0.0f || s.halftone > 0.0f || s.noise > 0.0f || s.film_grain > 0.0f || s.glitch > 0.0f ||
         s.vignette > 0.0f || s.bloom > 0.0f || s.shadow_recovery > 0.0f || s.highlight_recovery > 0.0f ||
         (s.morphology != MorphologyMode::None && s.morphology_radius != 0);
}

void apply_effects_stage(std::span<std::uint8_t> rgba, int w, int h, const PreRenderEffectsSettings& s) {
  // With nothing enabled, the bytes are left untouched and no float copy is made.
  if (!effects_stage_enabled(s)) {
    return;
  }
  PixelBuffer px = pixels_from_rgba(rgba, w, h);
  if (s.box_blur > 0.0f) {
    blur_pixels_box_in_place(px, w, h, strength_to_radius(6, s.box_blur));
  }
  if (s.gaussian_blur > 0.0f) {
    blur_pixels_gaussian_in_place(px, w, h, strength_to_radius(8, s.gaussian_blur));
  }
  if (s.median_blur_radius != 0) {
    // The radius is capped, so a stored 7 runs as 4.
    px = median_filter(px, w, h, std::min<int>(s.median_blur_radius, 4));
  }
  // The bilateral blurs' output buffers go back to the image memory store right after use, so
  // that they never add to the memory of the other steps.
  if (s.bilateral_strength > 0.0f) {
    PixelBuffer spare;
    blur_pixels_bilateral_into(px, spare, w, h, strength_to_radius(3, s.bilateral_strength),
                               std::min(s.bilateral_strength, 1.0f));
    // After the swap, px holds the blurred image and spare holds the old one, which is freed at
    // the closing brace.
    px.swap(spare);
  }
  if (s.motion_blur > 0.0f) {
    // The radius is kept within 1..16 whatever strength_to_radius returns.
    px = motion_blur(px, w, h, std::clamp(strength_to_radius(10, s.motion_blur), 1, 16),
                     s.motion_blur_angle_deg);
  }
  if (s.watercolor > 0.0f) {
    // Holds the smoothed image only for the duration of the call, then is dropped.
    PixelBuffer spare;
    apply_watercolor(px, w, h, s.watercolor, spare);
  }
  if (s.pixelate_size >= 2) {
    apply_pixelate(px, w, h, s.pixelate_size);
  }
  if (s.shadow_recovery > 0.0f || s.highlight_recovery > 0.0f) {
    apply_recovery(px, s.shadow_recovery, s.highlight_recovery);
  }
  if (s.bloom > 0.0f) {
    apply_bloom(px, w, h, s.bloom);
  }
  if (s.vignette > 0.0f) {
    apply_vignette(px, w, h, s.vignette);
  }
  if (s.sharpen > 0.0f) {
    apply_sharpen(px, w, h, s.sharpen);
  }
  if (s.unsharp_amount > 0.0f) {
    apply_unsharp(px, w, h, s.unsharp_amount);
  }
  if (s.emboss > 0.0f) {
    apply_emboss(px, w, h, s.emboss);
  }
  if (s.edge_detect_mode != EdgeMode::None && s.edge_detect_strength > 0.0f) {
    apply_edge_detect(px, w, h, s.edge_detect_mode, s.edge_detect_strength);
  }
  if (s.toon_levels >= 2 || s.toon_edge_strength > 0.0f) {
    apply_toon(px, w, h, s.toon_levels, s.toon_edge_strength);
  }
  if (s.halftone > 0.0f) {
    apply_halftone(px, w, h, s.halftone);
  }
  if (s.stipple > 0.0f) {
    apply_stipple(px, w, h, s.stipple);
  }
  if (s.noise > 0.0f) {
    // Noise and film grain share one routine, and the flag picks grain. Their strengths are capped
    // at 1 here, before the call.
    apply_noise(px, w, h, false, std::min(s.noise, 1.0f));
  }
  if (s.film_grain > 0.0f) {
    apply_noise(px, w, h, true, std::min(s.film_grain, 1.0f));
  }
  if (s.glitch > 0.0f) {
    apply_glitch(px, w, h, s.glitch);
  }
  if (s.morphology != MorphologyMode::None && s.morphology_radius != 0) {
    // A radius of 9 runs as 4.
    const int r = std::min<int>(s.morphology_radius, 4);
    switch (s.morphology) {
      case MorphologyMode::Dilation: px = morphology_pass(px, w, h, r, true); break;
      case MorphologyMode::Erosion: px = morphology_pass(px, w, h, r, false); break;
      case MorphologyMode::Opening:
        // Opening erodes first and dilates the result, while closing below does the reverse;
        // swapping the nested calls swaps the two modes.
        px = morphology_pass(morphology_pass(px, w, h, r, false), w, h, r, true);
        break;
      case MorphologyMode::Closing:
        px = morphology_pass(morphology_pass(px, w, h, r, true), w, h, r, false);
        break;
      case MorphologyMode::None: break;
    }
  }
  // Writes the finished buffer back over the caller's bytes.
  write_pixels_to_rgba(rgba, px);
}

}  // namespace quib
