#pragma once
// Bounds on the CIEDE2000 distance from one palette entry to every colour of a small aligned box
// of the 8-bit RGB cube at once. With U the least upper bound over all entries, an entry whose
// lower bound lies above U is nearer to no colour of the box than the entry giving U, so the
// entries left are the only ones the box's colours can match:
//   d(c, nearest) <= d(c, e_U) <= U, and lower(nearest) <= d(c, nearest).
// Both bounds carry the same scale and slack as the per-colour bounds, which cover the rounding
// of the formula and of the bounds themselves (a few units in the last place).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quibcore/color/ciede2000_estimate.h"
#include "quibcore/color/metric_bounds.h"
#include "quibcore/color/metric_distance.h"

namespace quib {

// A box in L*a*b* holding the coordinates (as rgb_to_lab and make_metric_color compute them) of
// every colour of an RGB box, with the range of their chroma.
struct LabBox {
  float l_lo = 0.0f;
  float l_hi = 0.0f;
  float a_lo = 0.0f;
  float a_hi = 0.0f;
  float b_lo = 0.0f;
  float b_hi = 0.0f;
  float c_lo = 0.0f;
  float c_hi = 0.0f;
};

// The L*a*b* box of the colours whose channels lie in [low, low + side - 1] (each channel of the
// packed `low` plus at most side - 1, which must stay within 255).
LabBox lab_box_of_rgb_box(std::uint32_t low, std::uint32_t side);

// The distance from v to [lo, hi], 0 inside.
[[gnu::always_inline]] inline float gap_to_interval(float v, float lo, float hi) {
  return std::max(std::max(lo - v, v - hi), 0.0f);
}

// The largest value of CIEDE2000's hue weighting T over all hues (1.5725 at about 234 degrees),
// rounded up.
inline constexpr float kCiede2000MaxT = 1.573f;

// What the hues of a pair allow: the range of CIEDE2000's hue weighting T and the largest
// |sin(2 d_theta)| in its rotation term over the possible mean hues, and the range of
// sin(|dh'| / 2) over the possible hue differences. By default, any hues.
struct Ciede2000HueWeights {
  float t_lo = kCiede2000MinT;
  float t_hi = kCiede2000MaxT;
  float rotation = kCiede2000MaxRotation;
  float half_sin_lo = 0.0f;
  float half_sin_hi = 1.0f;
  // The sign of the hue difference dh' (entry less sample) when it is the same for every pair,
  // else 0.
  float turn = 0.0f;
};

// A box's direction in the a*b* plane, from which the hue angles of its pairs are measured.
struct Ciede2000HueFrame {
  float x = 0.0f;
  float y = 0.0f;
  float degrees = 0.0f;  // its hue angle
};
Ciede2000HueFrame ciede2000_hue_frame(const LabBox& box);

// The weights over the pairs of a colour of the box and the entry (a2, b2, chroma c2) (see
// ciede2000_box_bounds.cpp). Scalar: for the few entries the bounds with any hues leave.
Ciede2000HueWeights ciede2000_box_hue_weights(const LabBox& box, const Ciede2000HueFrame& frame, float a2, float b2,
                                              float c2);

// Lower and upper bounds on ciede2000_sq(c, entry (l2, a2, b2, c2)) over every colour c of the
// box, c2 being the entry's chroma. The formula is (dL'/SL)^2 + x^2 + y^2 + RT x y with
// x = dC'/SC, y = dH'/SH, and each quantity is bounded over the box in turn (interval
// arithmetic, each step rounding to nearest, far inside the bounds' scale and slack):
//   - the mean lightness lies in [(l_lo + l2)/2, (l_hi + l2)/2], and SL grows with the distance
//     from 50; |dL'| lies between the gap from l2 to the lightness interval and its far end;
//   - the mean chroma Cm in [(c_lo + c2)/2, (c_hi + c2)/2], so G = G(Cm), which falls as Cm rises,
//     in [G(Cm_hi), G(Cm_lo)];
//   - C' = sqrt(((1 + G) a)^2 + b^2) rises with G, |a| and |b|: the entry's C2' between its
//     values at the two ends of G, the sample's C1' between the nearest point of the a*b*
//     rectangle at the least G and the farthest corner at the largest; hence the mean C', SC,
//     RC (which rises with C') and |dC'|;
//   - dC'^2 + dH'^2 is the squared a'b' chord ((1 + G) da)^2 + db^2 (dH' = 2 sqrt(C1' C2')
//     sin(dh'/2) and the law of cosines), da and db between the gaps to the rectangle and its
//     far ends; so dH'^2 lies between chord_lo^2 - dC'_hi^2 and chord_hi^2 - dC'_lo^2, and |dH'|
//     also between 2 sqrt(C1' C2') sin(|dh'| / 2) at the least and the largest;
//   - SH = 1 + 0.015 C' T with T in [hue.t_lo, hue.t_hi];
//   - |RT| <= hue.rotation RC, or nothing worth counting when b* >= 0 on both sides (the mean hue
//     is then within [0, 180]), and |RT x y| <= |RT| x y at the largest. RT itself is never
//     positive (sin(2 d_theta) >= 0), so when the signs of dC' and dH' are known for every pair
//     the term's sign is too, and it only widens the bound on its side;
//   - below, the least of x^2 + y^2 - |RT| x y over the (x, y) rectangle, a convex function whose
//     least over a rectangle of the first quadrant lies on its lower or left edge.
[[gnu::always_inline]] inline DistanceRange ciede2000_sq_box_range(const LabBox& box, float l2, float a2, float b2,
                                                                   float c2, Ciede2000HueWeights hue = {}) {
  const float l_mean_lo = (box.l_lo + l2) / 2.0f;
  const float l_mean_hi = (box.l_hi + l2) / 2.0f;
  const float sl_hi = ciede2000_sl(std::fabs(l_mean_lo - 50.0f) > std::fabs(l_mean_hi - 50.0f) ? l_mean_lo : l_mean_hi);
  const float sl_lo = ciede2000_sl(std::min(std::max(50.0f, l_mean_lo), l_mean_hi));
  const float tl_lo = gap_to_interval(l2, box.l_lo, box.l_hi) / sl_hi;
  const float tl_hi = std::max(l2 - box.l_lo, box.l_hi - l2) / sl_lo;

  const float g_lo = ciede2000_g((box.c_hi + c2) / 2.0f);
  const float g_hi = ciede2000_g((box.c_lo + c2) / 2.0f);
  const float a_near = gap_to_interval(0.0f, box.a_lo, box.a_hi);
  const float b_near = gap_to_interval(0.0f, box.b_lo, box.b_hi);
  const float a_far = std::max(-box.a_lo, box.a_hi);
  const float b_far = std::max(-box.b_lo, box.b_hi);
  const float c1p_lo = std::sqrt(((1.0f + g_lo) * a_near) * ((1.0f + g_lo) * a_near) + b_near * b_near);
  const float c1p_hi = std::sqrt(((1.0f + g_hi) * a_far) * ((1.0f + g_hi) * a_far) + b_far * b_far);
  const float c2p_lo = std::sqrt(((1.0f + g_lo) * a2) * ((1.0f + g_lo) * a2) + b2 * b2);
  const float c2p_hi = std::sqrt(((1.0f + g_hi) * a2) * ((1.0f + g_hi) * a2) + b2 * b2);
  const float cp_lo = (c1p_lo + c2p_lo) / 2.0f;
  const float cp_hi = (c1p_hi + c2p_hi) / 2.0f;
  const float dc_lo = std::max(std::max(c2p_lo - c1p_hi, c1p_lo - c2p_hi), 0.0f);
  const float dc_hi = std::max(c2p_hi - c1p_lo, c1p_hi - c2p_lo);

  const float da_lo = (1.0f + g_lo) * gap_to_interval(a2, box.a_lo, box.a_hi);
  const float db_lo = gap_to_interval(b2, box.b_lo, box.b_hi);
  const float da_hi = (1.0f + g_hi) * std::max(a2 - box.a_lo, box.a_hi - a2);
  const float db_hi = std::max(b2 - box.b_lo, box.b_hi - b2);
  const float dh_lo = std::max(std::sqrt(std::max(da_lo * da_lo + db_lo * db_lo - dc_hi * dc_hi, 0.0f)),
                               2.0f * std::sqrt(c1p_lo * c2p_lo) * hue.half_sin_lo);
  const float dh_hi = std::min(std::sqrt(std::max(da_hi * da_hi + db_hi * db_hi - dc_lo * dc_lo, 0.0f)),
                               2.0f * std::sqrt(c1p_hi * c2p_hi) * hue.half_sin_hi);

  const float x_lo = dc_lo / (1.0f + 0.045f * cp_hi);
  const float x_hi = dc_hi / (1.0f + 0.045f * cp_lo);
  const float y_lo = dh_lo / (1.0f + 0.015f * hue.t_hi * cp_hi);
  const float y_hi = dh_hi / (1.0f + 0.015f * hue.t_lo * cp_lo);
  const float rt = box.b_lo >= 0.0f && b2 >= 0.0f ? 1e-5f : hue.rotation * ciede2000_rc(cp_hi) * 1.001f;
  // The rotation term is -sin(2 d_theta) RC dC' dH' / (SC SH): with dC' dH' > 0 it only lowers
  // the distance, with dC' dH' < 0 it only raises it.
  const float chroma_turn = c2p_lo > c1p_hi ? 1.0f : (c1p_lo > c2p_hi ? -1.0f : 0.0f);
  const float term_sign = chroma_turn * hue.turn;
  const float rt_lowering = term_sign < 0.0f ? 0.0f : rt;
  const float rt_raising = term_sign > 0.0f ? 0.0f : rt;

  const float chroma_hue_lo = std::min(ciede2000_chroma_hue_floor(x_lo, y_lo, y_hi, rt_lowering),
                                       ciede2000_chroma_hue_floor(y_lo, x_lo, x_hi, rt_lowering));
  const float chroma_hue_hi = x_hi * x_hi + y_hi * y_hi + rt_raising * x_hi * y_hi;
  return DistanceRange{(tl_lo * tl_lo + chroma_hue_lo) * kCiede2000BoundScale - kCiede2000BoundSlack,
                       (tl_hi * tl_hi + chroma_hue_hi) * (2.0f - kCiede2000BoundScale) + kCiede2000BoundSlack};
}

}  // namespace quib
