#pragma once
// Lower bounds on the palette-matching distances, cheap enough to rule out most palette entries
// before their exact distance is computed. A bound may only ever be at or below the distance the
// exact formula computes, so pruning by it can never drop the winner or change a tie.

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// 25^7, CIEDE2000's chroma weighting constant.
inline constexpr float kCiede2000TwentyFiveToSeventh = 6103515625.0f;

// G of CIEDE2000's chroma weighting at mean chroma c_mean (x^7 by multiplication; pow
// differs by a few units in the last place, which the bounds' margins cover).
[[gnu::always_inline]] inline float ciede2000_g(float c_mean) {
  const float c2 = c_mean * c_mean;
  const float c7 = c2 * c2 * c2 * c_mean;
  return 0.5f * (1.0f - std::sqrt(c7 / (c7 + kCiede2000TwentyFiveToSeventh)));
}

// RC of CIEDE2000's rotation term at mean C' cp_mean.
[[gnu::always_inline]] inline float ciede2000_rc(float cp_mean) {
  const float c2 = cp_mean * cp_mean;
  const float c7 = c2 * c2 * c2 * cp_mean;
  return 2.0f * std::sqrt(c7 / (c7 + kCiede2000TwentyFiveToSeventh));
}

// The pieces of CIEDE2000 that need no pow, atan2, sin, cos or exp, for bounding it. With
// a' = (1 + G) a, the squared difference is
//   (dL'/SL)^2 + x^2 + y^2 + RT x y,   x = dC'/SC, y = dH'/SH,
// where the lightness term is computed exactly as the formula does; dC' follows from G (C'^7 by
// multiplication instead of pow); and |dH'| is the rest of the a'b' chord, since
//   dC'^2 + dH'^2 = C1'^2 + C2'^2 - 2 C1' C2' cos(dh').
// What stays unknown is the mean hue, on which SH = 1 + 0.015 C' T and RT = -sin(2 dtheta) RC
// depend.
struct Ciede2000Parts {
  float tl_sq = 0.0f;    // (dL'/SL)^2
  float a1p = 0.0f;      // a' of the sample
  float a2p = 0.0f;      // a' of the entry
  float c1p = 0.0f;      // C' of the sample
  float c2p = 0.0f;      // C' of the entry
  float dcp = 0.0f;      // dC' = C2' - C1'
  float x = 0.0f;        // |dC'| / SC
  float dhp = 0.0f;      // |dH'|
  float cp_mean = 0.0f;  // mean C'
  float rc = 0.0f;       // RC
};

[[gnu::always_inline]] inline Ciede2000Parts ciede2000_parts(float l1, float a1, float b1, float c1, float l2,
                                                             float a2, float b2, float c2) {
  Ciede2000Parts p;
  const float tl = (l2 - l1) / ciede2000_sl((l1 + l2) / 2.0f);
  p.tl_sq = tl * tl;
  const float g = ciede2000_g((c1 + c2) / 2.0f);
  p.a1p = (1.0f + g) * a1;
  p.a2p = (1.0f + g) * a2;
  p.c1p = std::sqrt(p.a1p * p.a1p + b1 * b1);
  p.c2p = std::sqrt(p.a2p * p.a2p + b2 * b2);
  p.dcp = p.c2p - p.c1p;
  const float dap = p.a2p - p.a1p;
  const float db = b2 - b1;
  p.dhp = std::sqrt(std::max(dap * dap + db * db - p.dcp * p.dcp, 0.0f));
  p.cp_mean = (p.c1p + p.c2p) / 2.0f;
  p.rc = ciede2000_rc(p.cp_mean);
  p.x = std::fabs(p.dcp) / (1.0f + 0.045f * p.cp_mean);
  return p;
}

// The least of x^2 + y^2 - rt x y over y in [y_low, y_high]: a convex parabola in y.
[[gnu::always_inline]] inline float ciede2000_chroma_hue_floor(float x, float y_low, float y_high, float rt) {
  const float slope = rt * x;
  const float y = std::min(std::max(slope / 2.0f, y_low), y_high);
  return x * x + y * y - slope * y;
}

// sin(60 deg), rounded up: |sin(2 d_theta)| never exceeds it, as d_theta is at most 30 deg.
inline constexpr float kCiede2000MaxRotation = 0.86602545f;

// A lower bound on the squared CIEDE2000 difference of a pair whatever its mean hue, from the
// lightness term tl_sq, x = |dC'|/SC, |dH'| = dhp, mean C' and RC: 0 < T < 1.93 puts SH in
// [1, 1 + 0.015 * 1.93 C'], and RT is never positive with |RT| <= sin(60 deg) RC, so the worst
// sign of x y is assumed.
[[gnu::always_inline]] inline float ciede2000_sq_any_hue_floor(float tl_sq, float x, float dhp, float cp_mean,
                                                               float rc) {
  const float y_low = dhp / (1.0f + 0.02895f * cp_mean);
  const float chroma_hue = ciede2000_chroma_hue_floor(x, y_low, dhp, kCiede2000MaxRotation * rc);
  return (tl_sq + chroma_hue) * kCiede2000BoundScale - kCiede2000BoundSlack;
}

// A lower bound on ciede2000_sq(sample (l1, a1, b1, c1), entry (l2, a2, b2, c2)), c being chroma,
// from square roots and divisions only, allowing any mean hue.
[[gnu::always_inline]] inline float ciede2000_sq_lower_bound(float l1, float a1, float b1, float c1, float l2,
                                                             float a2, float b2, float c2) {
  const Ciede2000Parts p = ciede2000_parts(l1, a1, b1, c1, l2, a2, b2, c2);
  return ciede2000_sq_any_hue_floor(p.tl_sq, p.x, p.dhp, p.cp_mean, p.rc);
}

// The largest G * C of CIEDE2000's chroma weighting G (at mean chroma C near 16.7, about 6.374),
// rounded up.
inline constexpr float kCiede2000MaxGTimesChroma = 6.5f;

// A coarser lower bound on ciede2000_sq(sample, entry) for the first pass over a palette: a few
// multiplications, one square root and two divisions, with each colour's 1/SL(L*) computed once.
//   - SL of the mean lightness is at most the larger of the two colours' SL;
//   - dC'^2 + dH'^2 is the squared a'b' chord, at least da^2 + db^2 since a' = (1 + G) a;
//   - SH <= SC (T < 1.58), and C' <= (1 + G) C puts SC at most 1 + 0.045 min(1.5 Cm, Cm + 6.5);
//   - RT x y >= -|RT| (x^2 + y^2) / 2 with |RT| <= sin(60 deg) RC. When b* >= 0 on both sides the
//     mean hue is within [0, 180] (or the hue term is nil), where |RT| is below 2e-6.
[[gnu::always_inline]] inline float ciede2000_sq_coarse_lower_bound(float l1, float a1, float b1, float c1,
                                                                    float inv_sl1, float l2, float a2,
                                                                    float b2, float c2, float inv_sl2) {
  const float tl = (l2 - l1) * std::min(inv_sl1, inv_sl2);
  const float da = a2 - a1;
  const float db = b2 - b1;
  const float c_mean = (c1 + c2) / 2.0f;
  const float cp_mean = std::min(1.5f * c_mean, c_mean + kCiede2000MaxGTimesChroma);
  const float sc = 1.0f + 0.045f * cp_mean;
  const float rc = ciede2000_rc(cp_mean);
  const float rt_share = b1 >= 0.0f && b2 >= 0.0f ? 1e-5f : 0.4331f * rc;
  const float chroma_hue = (1.0f - rt_share) * (da * da + db * db) / (sc * sc);
  return (tl * tl + chroma_hue) * kCiede2000BoundScale - kCiede2000BoundSlack;
}

inline float ciede2000_inverse_sl(float l) { return 1.0f / ciede2000_sl(l); }

// The chroma weights of the coarse bound taken at one colour's chroma c alone, as if it were the
// mean: the coarse bound's mean C' grows with the mean chroma, which is at most the larger of the
// two, and SC and RC grow with C'. So over a pair, the larger share and the smaller 1/SC^2 of the
// two colours weaken the coarse bound, and need no square root or division per pair.
struct Ciede2000ChromaCaps {
  float rt_share = 0.0f;       // 0.4331 RC
  float inverse_sc_sq = 0.0f;  // 1 / SC^2
};

inline Ciede2000ChromaCaps ciede2000_chroma_caps(float c) {
  const float cp = std::min(1.5f * c, c + kCiede2000MaxGTimesChroma);
  const float sc = 1.0f + 0.045f * cp;
  const float rc = ciede2000_rc(cp);
  return Ciede2000ChromaCaps{0.4331f * rc, 1.0f / (sc * sc)};
}

// A lower bound at or under ciede2000_sq_coarse_lower_bound (up to rounding, far inside the
// bounds' margins) from each colour's 1/SL and chroma caps: multiplications only, to screen a
// whole vector block before the coarse bound is worth computing.
[[gnu::always_inline]] inline float ciede2000_sq_screen_lower_bound(float l1, float a1, float b1, float inv_sl1,
                                                                    Ciede2000ChromaCaps caps1, float l2, float a2,
                                                                    float b2, float inv_sl2,
                                                                    Ciede2000ChromaCaps caps2) {
  const float tl = (l2 - l1) * std::min(inv_sl1, inv_sl2);
  const float da = a2 - a1;
  const float db = b2 - b1;
  const float rt_share = b1 >= 0.0f && b2 >= 0.0f ? 1e-5f : std::max(caps1.rt_share, caps2.rt_share);
  const float chroma_hue =
      (1.0f - rt_share) * (da * da + db * db) * std::min(caps1.inverse_sc_sq, caps2.inverse_sc_sq);
  return (tl * tl + chroma_hue) * kCiede2000BoundScale - kCiede2000BoundSlack;
}

inline float ciede2000_sq_coarse_lower_bound(const MetricColor& sample, const MetricColor& entry) {
  return ciede2000_sq_coarse_lower_bound(sample.x, sample.y, sample.z, sample.w,
                                         ciede2000_inverse_sl(sample.x), entry.x, entry.y, entry.z, entry.w,
                                         ciede2000_inverse_sl(entry.x));
}

// The least value of CIEDE2000's hue weighting T over all hues (0.36206 at about 174 degrees),
// rounded down.
inline constexpr float kCiede2000MinT = 0.362f;

// An upper bound on ciede2000_sq(sample, entry) that allows any mean hue: SH at least
// 1 + 0.015 C' min T, and the rotation term adding at most sin(60 deg) RC |x y|, or nothing
// worth counting when b* >= 0 on both sides (the mean hue is then within [0, 180]). A few
// operations for one pair.
inline float ciede2000_sq_upper_bound(const MetricColor& sample, const MetricColor& entry) {
  const Ciede2000Parts p =
      ciede2000_parts(sample.x, sample.y, sample.z, sample.w, entry.x, entry.y, entry.z, entry.w);
  const float y = p.dhp / (1.0f + 0.015f * kCiede2000MinT * p.cp_mean);
  const float rt = sample.z >= 0.0f && entry.z >= 0.0f ? 1e-5f : kCiede2000MaxRotation * p.rc * 1.001f;
  const float chroma_hue = p.x * p.x + y * y + rt * p.x * y;
  return (p.tl_sq + chroma_hue) * (2.0f - kCiede2000BoundScale) + kCiede2000BoundSlack;
}

inline float ciede2000_sq_lower_bound(const MetricColor& sample, const MetricColor& entry) {
  return ciede2000_sq_lower_bound(sample.x, sample.y, sample.z, sample.w, entry.x, entry.y, entry.z, entry.w);
}

// A lower and an upper bound on one distance.
struct DistanceRange {
  float lower = 0.0f;
  float upper = 0.0f;
};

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

// A CIEDE2000 axis_reach `full` narrowed for pairs whose SL is at most `sl`: axis_reach takes SL
// at its largest, and the lightness term alone still exceeds the limit beyond this.
inline float ciede2000_reach_within_sl(float full, float sl) {
  return std::min(full, sl * 1.001f * (full / kCiede2000MaxSl));
}

}  // namespace quib
