#pragma once
// Small colour functions of the pre-render stages, on float RGB in 0..1.

#include <span>
#include <vector>

#include "quibcore/color/rgb.h"

namespace quib {

// Floating remainder of x by 1, plus 1 when negative (a hue in turns).
float wrap_unit(float x);

// Hue in turns, saturation and value to RGB.
Rgbf hsv_to_rgb(float h, float s, float v);

// a·(1 − t) + b·t per channel with t clamped to 0..1.
Rgbf blend_rgb(Rgbf a, Rgbf b, float t);

// Scales the pixel so its luma becomes `target`, keeping hue and saturation as far as the clamp allows.
Rgbf scale_pixel_to_luma(Rgbf rgb, float target);

// Tints toward a hue (amount > 0) or darkens toward black (amount < 0).
Rgbf grade_toward_hue(Rgbf rgb, float hue_deg, float amount);

// Index of the nearest centre by rgb_distance; the first of equally near centres wins.
int nearest_center_index(Rgbf rgb, std::span<const Rgbf> centres);

// The same search over a fixed set of centres, for many pixels: the centres are kept as separate
// channel arrays so the squared distances to all of them are computed side by side.
class NearestCentre {
 public:
  explicit NearestCentre(std::span<const Rgbf> centres);
  // Equal to nearest_center_index(rgb, centres) for every input.
  int operator()(Rgbf rgb) const;

 private:
  std::vector<float> r_, g_, b_;
  mutable std::vector<float> squared_;  // scratch; one object per thread
};

}  // namespace quib
