#pragma once
// Lower bounds on the palette-matching distances, cheap enough to rule out most palette entries
// before their exact distance is computed. A bound may only ever be at or below the distance the
// exact formula computes, so pruning by it can never drop the winner or change a tie.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quibcore/color/metric_distance.h"

namespace quib {

// Pruned CIEDE2000 candidates must clear the bound by this much: the relative part covers the
// rounding of both computations (hue angles through atan2 and sin, differences of nearly equal
// chromas), the absolute part pairs of almost the same colour.
inline constexpr float kCiede2000BoundScale = 0.98f;
inline constexpr float kCiede2000BoundSlack = 0.02f;

// CIEDE2000's lightness weight SL is at most 1.747 (at lightness 0 and 100); 1.77 allows
// lightness a hair outside that range.
inline constexpr float kCiede2000MaxSl = 1.77f;

// A lower bound on ciede2000_sq(sample (l1, a1, b1, c1), entry (l2, a2, b2, c2)), c being chroma,
// from square roots and divisions only (no pow, atan2, sin, cos or exp), so a loop over a
// palette turns into vector instructions. With a' = (1 + G) a, the difference splits into
//   (dL'/SL)^2 + x^2 + y^2 + RT x y,   x = dC'/SC, y = dH'/SH,
// where the lightness term is computed exactly as the formula does; dC' follows from G (C'^7 by
// multiplication instead of pow); dH'^2 = |a'b' chord|^2 - dC'^2 since
//   dC'^2 + dH'^2 = C1'^2 + C2'^2 - 2 C1' C2' cos(dh');
// SH = 1 + 0.015 C' T lies in [1, 1 + 0.015 * 1.93 C'] since 0 < T < 1.93; and RT is never
// positive, with |RT| <= 2 sin(60 deg) sqrt(C'^7 / (C'^7 + 25^7)). So the chroma-hue part is at
// least x^2 + t^2 - |RT|max x t minimised over the possible t = |y|, a convex parabola.
[[gnu::always_inline]] inline float ciede2000_sq_lower_bound(float l1, float a1, float b1, float c1, float l2,
                                                               float a2, float b2,
                                      float c2) {
  constexpr float kTwentyFiveToSeventh = 6103515625.0f;
  constexpr float kTwoSin60 = 1.7320509f;  // rounded up
  const float tl = (l2 - l1) / ciede2000_sl((l1 + l2) / 2.0f);

  const float c_mean = (c1 + c2) / 2.0f;
  const float c_mean2 = c_mean * c_mean;
  const float c_mean7 = c_mean2 * c_mean2 * c_mean2 * c_mean;
  const float g = 0.5f * (1.0f - std::sqrt(c_mean7 / (c_mean7 + kTwentyFiveToSeventh)));
  const float a1p = (1.0f + g) * a1;
  const float a2p = (1.0f + g) * a2;
  const float c1p = std::sqrt(a1p * a1p + b1 * b1);
  const float c2p = std::sqrt(a2p * a2p + b2 * b2);
  const float dcp = c2p - c1p;
  const float dap = a2p - a1p;
  const float db = b2 - b1;
  const float dhp = std::sqrt(std::max(dap * dap + db * db - dcp * dcp, 0.0f));

  const float cp_mean = (c1p + c2p) / 2.0f;
  const float cp_mean2 = cp_mean * cp_mean;
  const float cp_mean7 = cp_mean2 * cp_mean2 * cp_mean2 * cp_mean;
  const float rt_max = kTwoSin60 * std::sqrt(cp_mean7 / (cp_mean7 + kTwentyFiveToSeventh));
  const float x = std::fabs(dcp) / (1.0f + 0.045f * cp_mean);
  const float y_low = dhp / (1.0f + 0.02895f * cp_mean);
  const float slope = rt_max * x;
  const float t = std::min(std::max(slope / 2.0f, y_low), dhp);
  const float chroma_hue = x * x + t * t - slope * t;
  return (tl * tl + chroma_hue) * kCiede2000BoundScale - kCiede2000BoundSlack;
}

inline float ciede2000_sq_lower_bound(const MetricColor& sample, const MetricColor& entry) {
  return ciede2000_sq_lower_bound(sample.x, sample.y, sample.z, sample.w, entry.x, entry.y, entry.z, entry.w);
}

// Every metric's distance is a sum of non-negative terms, and one of them depends on a single
// coordinate (the "axis": x or y of MetricColor); a rounded sum of non-negative floats is never
// below any of its terms. So an entry whose axis coordinate lies further than axis_reach(best)
// from the sample's cannot come out at or below best. Entries sorted by the axis then leave a
// window to search.
template <ColorMetric M>
constexpr bool metric_axis_is_y() {
  // The RGB metrics weigh green the most.
  return M == ColorMetric::Rgb || M == ColorMetric::Manhattan || M == ColorMetric::Redmean ||
         M == ColorMetric::WeightedRgb || M == ColorMetric::None;
}

template <ColorMetric M>
inline float axis_reach(float best) {
  if (!(best < std::numeric_limits<float>::infinity())) {
    return std::numeric_limits<float>::infinity();
  }
  // The weight of the axis term in the distance: 4 dG^2 (Redmean), 0.59 dG^2, 2 dY^2 (YCbCr),
  // (dL / SL)^2 >= (dL / 1.77)^2 less the bound's margins (CIEDE2000), otherwise 1.
  float reach = 0.0f;
  if constexpr (M == ColorMetric::Manhattan) {
    reach = best;
  } else if constexpr (M == ColorMetric::Redmean) {
    reach = std::sqrt(best / 4.0f);
  } else if constexpr (M == ColorMetric::WeightedRgb || M == ColorMetric::None) {
    reach = std::sqrt(best / 0.59f);
  } else if constexpr (M == ColorMetric::YCbCr) {
    reach = std::sqrt(best / 2.0f);
  } else if constexpr (M == ColorMetric::Ciede2000) {
    reach = kCiede2000MaxSl * std::sqrt((best + kCiede2000BoundSlack) / kCiede2000BoundScale);
  } else {
    reach = std::sqrt(best);
  }
  // Room for the rounding of the differences and squares on either side of the comparison.
  return reach * 1.001f + 1e-3f;
}

}  // namespace quib
