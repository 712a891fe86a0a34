#include "quibcore/prerender/color_ops.h"

#include <cmath>
#include <limits>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib {

float wrap_unit(float x) {
  const float r = std::fmod(x, 1.0f);
  return r < 0.0f ? r + 1.0f : r;
}

Rgbf hsv_to_rgb(float h, float s, float v) {
  if (s <= 0.00001f) {
    return {v, v, v};
  }
  const float hh = wrap_unit(h) * 6.0f;
  const float i = std::floor(hh);
  const float f = hh - i;
  const float p = (1.0f - s) * v;
  const float q = (1.0f - s * f) * v;
  const float t = (1.0f - s * (1.0f - f)) * v;
  // Compared as floats: a NaN hue falls through to the last sector instead of a bad conversion.
  if (i == 0.0f) return {v, t, p};
  if (i == 1.0f) return {q, v, p};
  if (i == 2.0f) return {p, v, t};
  if (i == 3.0f) return {p, q, v};
  if (i == 4.0f) return {t, p, v};
  return {v, p, q};
}

Rgbf blend_rgb(Rgbf a, Rgbf b, float t) {
  const float k = clamp01(t);
  const float keep = 1.0f - k;
  return {a.r * keep + b.r * k, a.g * keep + b.g * k, a.b * keep + b.b * k};
}

Rgbf scale_pixel_to_luma(Rgbf rgb, float target) {
  const float t = clamp01(target);
  const float l = pixel_luma(rgb);
  if (l <= 0.0001f) {
    return {t, t, t};
  }
  return {clamp01(rgb.r * t / l), clamp01(rgb.g * t / l), clamp01(rgb.b * t / l)};
}

Rgbf grade_toward_hue(Rgbf rgb, float hue_deg, float amount) {
  if (std::fabs(amount) <= 0.0001f) {
    return rgb;
  }
  if (amount >= 0.0f) {
    const Rgbf target = hsv_to_rgb(wrap_unit(hue_deg / 360.0f), 0.6f, 1.0f);
    return blend_rgb(rgb, target, std::min(amount, 1.0f) * 0.35f);
  }
  return blend_rgb(rgb, Rgbf{0.0f, 0.0f, 0.0f}, std::min(-amount, 1.0f) * 0.25f);
}

int nearest_center_index(Rgbf rgb, std::span<const Rgbf> centres) {
  float best = std::numeric_limits<float>::infinity();
  int best_index = 0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const float d = rgb_distance(rgb, centres[i]);
    if (d < best) {
      best = d;
      best_index = static_cast<int>(i);
    }
  }
  return best_index;
}

NearestCentre::NearestCentre(std::span<const Rgbf> centres)
    : r_(centres.size()), g_(centres.size()), b_(centres.size()), squared_(centres.size()) {
  for (std::size_t i = 0; i < centres.size(); ++i) {
    r_[i] = centres[i].r;
    g_[i] = centres[i].g;
    b_[i] = centres[i].b;
  }
}

int NearestCentre::operator()(Rgbf rgb) const {
  // rgb_distance is the square root of the sum below, and the root never reverses an order: the
  // nearest distance is the root of the smallest sum, and the answer is the first centre whose
  // distance equals it. Only sums within a hair of the smallest can share its root.
  const std::size_t n = r_.size();
  float* sq = squared_.data();
  for (std::size_t i = 0; i < n; ++i) {
    const float dr = rgb.r - r_[i];
    const float dg = rgb.g - g_[i];
    const float db = rgb.b - b_[i];
    sq[i] = 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
  }
  float smallest = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) smallest = sq[i] < smallest ? sq[i] : smallest;
  if (!(smallest < std::numeric_limits<float>::infinity())) {
    return 0;  // no finite distance: nothing is strictly nearer than the starting infinity
  }
  const float nearest = std::sqrt(smallest);
  const float near_bound = smallest * 1.000001f;
  for (std::size_t i = 0; i < n; ++i) {
    if (sq[i] <= near_bound && std::sqrt(sq[i]) == nearest) return static_cast<int>(i);
  }
  return 0;  // not reached: the smallest sum itself matches
}

}  // namespace quib
