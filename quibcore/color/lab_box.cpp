#include "quibcore/color/lab_box.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quibcore/color/color_space.h"

namespace quib {
namespace {

// rgb_to_lab's white point divisors and the end of the linear part of its lab_f curve.
constexpr double kWhiteX = 0.95047f;
constexpr double kWhiteZ = 1.08883f;
constexpr double kKnee = 0.008856452f;
constexpr double kLinearSlope = 1.0 / static_cast<double>(0.12841856f);

// Rounding allowances, each far above what it covers: an XYZ ratio's rounding in float (a few
// units in the last place of values up to about 1), lab_f's in float (cbrt within an ulp; the
// two parts of the curve meet to within 1e-7), and the final products in L*, a*, b*.
constexpr double kRatioSlack = 1e-5;
constexpr double kCurveSlack = 1e-5;
constexpr double kCoordinateSlack = 1e-3;

double curve(double t) { return t <= kKnee ? t * kLinearSlope + static_cast<double>(0.13793103f) : std::cbrt(t); }
double curve_slope(double t) { return t <= kKnee ? kLinearSlope : 1.0 / (3.0 * std::cbrt(t * t)); }
// The largest |lab_f''| over [low, high]: nil on the linear part, falling along the cube root.
double curve_bend(double low, double high) {
  return high <= kKnee ? 0.0 : 2.0 / 9.0 / std::cbrt(std::pow(std::max(low, kKnee), 5.0));
}

struct Range {
  double low = 1e30;
  double high = -1e30;

  void take(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

// The range of lab_f(u) - lab_f(v) over the cube, from u and v at its eight corners. Around the
// middle values u0 and v0, lab_f(u) - lab_f(v) is
//   lab_f(u0) - lab_f(v0) + lab_f'(u0) (u - u0) - lab_f'(v0) (v - v0)
// up to half the largest |lab_f''| times the squared steps, and the middle part is linear in the
// linear channels, so least and greatest at corners. Intersected with the plain range from the
// ends of u and v, which is tighter on the linear part of the curve.
Range curve_difference(const double (&u)[8], const double (&v)[8]) {
  Range us;
  Range vs;
  for (int k = 0; k < 8; ++k) {
    us.take(u[k]);
    vs.take(v[k]);
  }
  us.low -= kRatioSlack;
  us.high += kRatioSlack;
  vs.low -= kRatioSlack;
  vs.high += kRatioSlack;
  const double u0 = (us.low + us.high) / 2.0;
  const double v0 = (vs.low + vs.high) / 2.0;
  const double su = curve_slope(u0);
  const double sv = curve_slope(v0);
  Range linear;
  for (int k = 0; k < 8; ++k) {
    linear.take(su * (u[k] - u0) - sv * (v[k] - v0));
  }
  const double half_u = (us.high - us.low) / 2.0;
  const double half_v = (vs.high - vs.low) / 2.0;
  const double rest = (su + sv) * kRatioSlack + curve_bend(us.low, us.high) * half_u * half_u / 2.0 +
                      curve_bend(vs.low, vs.high) * half_v * half_v / 2.0 + kCurveSlack;
  const double base = curve(u0) - curve(v0);
  return {std::max(base + linear.low - rest, curve(us.low) - curve(vs.high) - kCurveSlack),
          std::min(base + linear.high + rest, curve(us.high) - curve(vs.low) + kCurveSlack)};
}

float widen_down(double v) { return static_cast<float>(v - kCoordinateSlack - 1e-5 * std::fabs(v)); }
float widen_up(double v) { return static_cast<float>(v + kCoordinateSlack + 1e-5 * std::fabs(v)); }

}  // namespace

LabBox lab_box_of_cube(Rgb8 low, Rgb8 high) {
  // X, Y and Z are sums of the linear channels with positive weights, and the linear channels
  // never fall as the 8-bit ones rise, so in float too the ratios are least at the low corner
  // and greatest at the high one. Their differences are linear in the linear channels: least
  // and greatest at corners, up to rounding.
  double x[8];
  double y[8];
  double z[8];
  for (int corner = 0; corner < 8; ++corner) {
    const std::uint8_t r = (corner & 1) != 0 ? high.r : low.r;
    const std::uint8_t g = (corner & 2) != 0 ? high.g : low.g;
    const std::uint8_t b = (corner & 4) != 0 ? high.b : low.b;
    const Xyz xyz = rgb_to_xyz(pack_rgb(r, g, b));
    x[corner] = xyz.x / static_cast<float>(kWhiteX);
    y[corner] = xyz.y;
    z[corner] = xyz.z / static_cast<float>(kWhiteZ);
  }
  const Range fx_minus_fy = curve_difference(x, y);
  const Range fy_minus_fz = curve_difference(y, z);

  LabBox box;
  box.l_low = widen_down(rgb_to_lab(pack_rgb(low)).l);
  box.l_high = widen_up(rgb_to_lab(pack_rgb(high)).l);
  box.a_low = widen_down(500.0 * fx_minus_fy.low);
  box.a_high = widen_up(500.0 * fx_minus_fy.high);
  box.b_low = widen_down(200.0 * fy_minus_fz.low);
  box.b_high = widen_up(200.0 * fy_minus_fz.high);
  // Chroma is least at the box point nearest the origin and greatest at a far corner.
  const double near_a = std::max({static_cast<double>(box.a_low), 0.0, -static_cast<double>(box.a_high)});
  const double near_b = std::max({static_cast<double>(box.b_low), 0.0, -static_cast<double>(box.b_high)});
  const double far_a = std::max(std::fabs(box.a_low), std::fabs(box.a_high));
  const double far_b = std::max(std::fabs(box.b_low), std::fabs(box.b_high));
  box.c_low = std::max(widen_down(std::sqrt(near_a * near_a + near_b * near_b)), 0.0f);
  box.c_high = widen_up(std::sqrt(far_a * far_a + far_b * far_b));
  return box;
}

}  // namespace quib
