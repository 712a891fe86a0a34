#pragma once
// A close estimate of the squared CIEDE2000 difference with a known error, built from
// multiplications, divisions and square roots only, so that a loop over palette entries becomes
// vector instructions. The nearest-palette lookup settles most colours from these estimates
// alone and computes the exact formula only for entries too close to call.
//
// The estimate follows the same formula by another road:
//   - the lightness term is computed exactly as the formula does;
//   - G, a', C', dC', mean C' and RC as the formula does, with x^7 by multiplication (pow differs
//     by a few units in the last place);
//   - |dH'| = 2 sqrt(C1' C2') sin(|dh'| / 2) = sqrt(C1' C2') |u2 - u1|, u the unit a'b' vectors,
//     its sign that of the turn u1 x u2 (the sign of the wrapped hue difference);
//   - the mean hue is the direction of u1 + u2, the bisector along the shorter arc, which is what
//     the formula's three cases give. T follows from its cosine and sine by multiple-angle
//     identities; sin(2 d_theta), a function of the mean hue alone, from a table over the tangent
//     of half the angle from 275 degrees (no arc tangent), interpolated to within 3e-6.
// A colour with no chroma has no unit vector (u = 0): dH' = 0 and the mean hue is the other
// colour's, as the formula's zero-product case says.
//
// Error against the float formula, which carries errors of its own: its hue angles through atan2
// are within about 4e-5 deg, so its dh' and mean hue within 1e-4 deg. That moves dH' by at most
// sqrt(C1' C2') * 2e-6, and with sqrt(C1' C2') / SH <= 80 the hue term y = dH'/SH by at most
// 2e-4 (y^2 by at most 1e-4 y^2 + 4e-4); T by at most 1e-5 (SH relatively 2e-5 since C' < 135),
// and sin(2 d_theta) by at most 4e-6. The estimate's own steps: unit vectors and |u2 - u1| within
// a few 1e-7 absolute (dH' within sqrt(C1' C2') * 5e-7), T within 1e-6, sin(2 d_theta) within
// 1e-5 (where the formula's mean hue wraps at 360 it drops from 1e-5 to 0), so RT within 3e-5
// absolute; C' and dC' from G within 1e-6 relative of C' (x within 5e-5). With
// |RT| <= 1.74 the cross term RT x y is at least -0.87 (x^2 + y^2), so the sum is at least
// 0.13 (x^2 + y^2) + (dL'/SL)^2 and every relative error of x^2 + y^2 is at most 8 times that
// of the sum. Altogether the estimate is within 5e-4 of the formula relatively plus 1e-3
// absolutely; kCiede2000EstimateScale and kCiede2000EstimateSlack allow four times that, and
// the tests compare millions of pairs and every 8-bit colour against the palettes.
//
// Unsure estimates: when the two hues are nearly opposite (|u1 + u2|^2 < 0.01, within 5.7 deg of
// a half turn) the formula's mean hue and the sign of its hue difference hang on rounding, so no
// estimate is given; the caller gets a lower bound valid for any mean hue instead and no upper.

#include <cmath>
#include <limits>

#include "quibcore/color/metric_bounds.h"

namespace quib {

inline constexpr float kCiede2000EstimateScale = 2e-3f;
inline constexpr float kCiede2000EstimateSlack = 4e-3f;

// sin(2 d_theta) of CIEDE2000's rotation term against t = tan((mean hue - 275 deg) / 2), for
// t in [kCiede2000RotationFirst, kCiede2000RotationLast]: beyond lie mean hues more than 120 deg
// below 275, or above 360, where it is under 1e-9 (it drops from 1e-5 to 0 where the formula's
// mean hue wraps at 360). Node k stands for t = first + k / kCiede2000RotationSteps, as a pair
// (value, slope to the next node) for linear interpolation, within 3e-6 of the function; node
// kCiede2000RotationOutside is nil, for t outside.
inline constexpr float kCiede2000RotationFirst = -1.75f;
inline constexpr float kCiede2000RotationLast = 0.91633117f;  // tan(85 deg / 2)
inline constexpr float kCiede2000RotationSteps = 1024.0f;
inline constexpr int kCiede2000RotationOutside =
    static_cast<int>((kCiede2000RotationLast - kCiede2000RotationFirst) * kCiede2000RotationSteps) + 2;
const float* ciede2000_rotation_nodes();

// The estimate in two parts, since the rotation term needs a table look-up, which vector loops
// would turn into slow gathers (or not vectorise at all): everything else, then the look-up.
struct Ciede2000Estimate {
  float rest = 0.0f;      // (dL'/SL)^2 + (dC'/SC)^2 + (dH'/SH)^2
  float cross = 0.0f;     // RC (dC'/SC) (dH'/SH): the rotation term is -sin(2 d_theta) times this
  float rotation_node = 0.0f;  // where sin(2 d_theta) lies in the table
  float floor = 0.0f;     // a lower bound valid whatever the mean hue, for unsure estimates
  bool sure = false;      // whether rest and cross mean anything
};

// sin(2 d_theta) from the table `rotation` (ciede2000_rotation_nodes()).
inline float ciede2000_rotation(const float* rotation, float node) {
  const int k = static_cast<int>(node);
  return rotation[2 * k] + rotation[2 * k + 1] * (node - static_cast<float>(k));
}

// CIEDE2000's hue weighting T at the mean hue whose cosine and sine are ch and sh, by
// multiple-angle identities (no trigonometric calls).
[[gnu::always_inline]] inline float ciede2000_hue_weight(float ch, float sh) {
  const float c2h = ch * ch - sh * sh;
  const float s2h = 2.0f * ch * sh;
  const float c3h = ch * c2h - sh * s2h;
  const float s3h = sh * c2h + ch * s2h;
  const float c4h = c2h * c2h - s2h * s2h;
  const float s4h = 2.0f * s2h * c2h;
  // cos and sin of 30, 6 and 63 degrees.
  return 1.0f - 0.17f * (ch * 0.8660254f + sh * 0.5f) + 0.24f * c2h + 0.32f * (c3h * 0.9945219f - s3h * 0.10452846f) -
         0.20f * (c4h * 0.45399049f + s4h * 0.89100652f);
}

// Estimate of ciede2000_sq(sample (l1, a1, b1, c1), entry (l2, a2, b2, c2)), c being chroma.
[[gnu::always_inline]] inline Ciede2000Estimate ciede2000_estimate(float l1, float a1, float b1, float c1,
                                                                   float l2, float a2, float b2, float c2) {
  const float tl = (l2 - l1) / ciede2000_sl((l1 + l2) / 2.0f);
  const float g = ciede2000_g((c1 + c2) / 2.0f);
  const float a1p = (1.0f + g) * a1;
  const float a2p = (1.0f + g) * a2;
  const float c1p = std::sqrt(a1p * a1p + b1 * b1);
  const float c2p = std::sqrt(a2p * a2p + b2 * b2);
  const float cp_mean = (c1p + c2p) / 2.0f;
  const float rc = ciede2000_rc(cp_mean);
  const float tc = (c2p - c1p) / (1.0f + 0.045f * cp_mean);

  // Each a'b' vector scaled by the other colour's chroma: both then have length C1' C2', so that
  // their sum points along the mean hue and their difference has length C1' C2' |u2 - u1|, with
  // no division on the way. A colour with no chroma has no hue: the other's vector alone gives
  // the mean hue.
  const float chroma_product = c1p * c2p;
  const bool chromatic = chroma_product > 0.0f;
  const float w1x = chromatic ? c2p * a1p : a1p;
  const float w1y = chromatic ? c2p * b1 : b1;
  const float w2x = chromatic ? c1p * a2p : a2p;
  const float w2y = chromatic ? c1p * b2 : b2;
  const float ex = w2x - w1x;
  const float ey = w2y - w1y;
  // dH' = sqrt(C1' C2') |u2 - u1| = |w2 - w1| / sqrt(C1' C2'); nil with no chroma on one side.
  const float dhp_abs = chromatic ? std::sqrt((ex * ex + ey * ey) / chroma_product) : 0.0f;
  const float turn = w1x * w2y - w1y * w2x;

  // Mean hue as a direction (cos h, sin h); with no chroma on either side any will do.
  const float mx = w1x + w2x;
  const float my = w1y + w2y;
  const float m2 = mx * mx + my * my;
  const float m = std::sqrt(m2);
  const float inv_m = m2 > 0.0f ? 1.0f / m : 0.0f;
  const float ch = m2 > 0.0f ? mx * inv_m : 1.0f;
  const float sh1 = my * inv_m;
  const float t = ciede2000_hue_weight(ch, sh1);

  // The mean hue less 275 degrees: the direction turned by -275 degrees, and the tangent of half
  // its angle, which needs no arc tangent (nor waits for the normalisation). NaN (no chroma on
  // either side) falls outside.
  const float rx = mx * 0.08715574f - my * 0.9961947f;
  const float ry = my * 0.08715574f + mx * 0.9961947f;
  const float half_turn = ry / (m + rx);
  const bool rotated = half_turn > kCiede2000RotationFirst && half_turn < kCiede2000RotationLast;
  const float sh = 1.0f + 0.015f * cp_mean * t;
  const float th = (turn < 0.0f ? -dhp_abs : dhp_abs) / sh;

  Ciede2000Estimate result;
  result.rest = tl * tl + tc * tc + th * th;
  result.cross = rc * tc * th;
  result.rotation_node = rotated ? (half_turn - kCiede2000RotationFirst) * kCiede2000RotationSteps
                                 : static_cast<float>(kCiede2000RotationOutside);
  // Unsure: any mean hue and either sign of the cross term.
  result.floor = ciede2000_sq_any_hue_floor(tl * tl, std::fabs(tc), dhp_abs, cp_mean, rc);
  result.sure = !(chromatic && m2 < 0.01f * (chroma_product * chroma_product));
  return result;
}

// The range the formula's value lies in, from an estimate and its sin(2 d_theta).
[[gnu::always_inline]] inline DistanceRange ciede2000_estimate_range(const Ciede2000Estimate& e,
                                                                     float sin_two_theta) {
  const float value = e.rest - sin_two_theta * e.cross;
  const float lower = value * (1.0f - kCiede2000EstimateScale) - kCiede2000EstimateSlack;
  const float upper = value * (1.0f + kCiede2000EstimateScale) + kCiede2000EstimateSlack;
  return DistanceRange{e.sure ? lower : e.floor, e.sure ? upper : std::numeric_limits<float>::infinity()};
}

inline DistanceRange ciede2000_estimate_range(const MetricColor& sample, const MetricColor& entry) {
  const Ciede2000Estimate e =
      ciede2000_estimate(sample.x, sample.y, sample.z, sample.w, entry.x, entry.y, entry.z, entry.w);
  return ciede2000_estimate_range(e, ciede2000_rotation(ciede2000_rotation_nodes(), e.rotation_node));
}

}  // namespace quib
