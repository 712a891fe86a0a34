#include "quibcore/color/ciede2000_box_bounds.h"

#include <algorithm>
#include <cmath>

#include "quibcore/color/color_space.h"
#include "quibcore/color/rgb.h"

namespace quib {

LabBox lab_box_of_rgb_box(std::uint32_t low, std::uint32_t side) {
  // L*, a* and b* each move one way with each channel over the whole cube, so each takes its
  // least and largest values at corners of the box. The linear channels rise with the bytes, and
  // X, Y, Z with each linear channel (positive coefficients), so L* = 116 f(Y) - 16 rises with
  // every channel. For a* = 500 (f(x) - f(y)), x = X / Xn, y = Y, the sign of its slope along a
  // linear channel is that of p f'(x) - q f'(y), p and q that channel's weights in x and y; f' is
  // positive and falling, min(7.787, t^(-2/3) / 3), so f'(x) / f'(y) lies between 1 and
  // (y / x)^(2/3), and y / x between 0.38 (blue) and 1.90 (green) over the cube:
  //   red   p/q = 0.434/0.2127, needs the ratio above 0.49:  at least 0.38^(2/3) = 0.525;
  //   green p/q = 0.376/0.7152, needs it below 1.90:         at most  1.90^(2/3) = 1.53;
  //   blue  p/q = 0.190/0.0722, needs it above 0.38:         at least 0.525.
  // So a* rises with red and blue and falls with green. For b* = 200 (f(y) - f(z)), z = Z / Zn,
  // with z / y between 0.083 (red) and 12.09 (blue):
  //   red   rises unless f'(z) / f'(y) > 0.2127/0.01776 = 11.98, but it is at most 12.09^(2/3) = 5.27;
  //   green rises unless it exceeds 0.7152/0.1095 = 6.53, at most 5.27 again;
  //   blue  falls unless f'(y) / f'(z) > 0.8728/0.0722 = 12.09, but that is at most 0.083^(-2/3) = 5.24.
  // So b* rises with red and green and falls with blue. The corners' coordinates are computed
  // as rgb_to_lab computes every colour's; a margin far above their rounding (and cbrtf's, which
  // is not promised to be monotonic) covers the difference between exact and float order.
  constexpr float kMargin = 1e-3f;
  const Rgb8 lo = unpack_rgb(low);
  const auto top = [&](std::uint8_t v) { return static_cast<std::uint8_t>(v + side - 1); };
  const Rgb8 hi{top(lo.r), top(lo.g), top(lo.b)};
  const Lab darkest = rgb_to_lab(pack_rgb(lo));
  const Lab lightest = rgb_to_lab(pack_rgb(hi));
  const Lab least_a = rgb_to_lab(pack_rgb(lo.r, hi.g, lo.b));
  const Lab most_a = rgb_to_lab(pack_rgb(hi.r, lo.g, hi.b));
  const Lab least_b = rgb_to_lab(pack_rgb(lo.r, lo.g, hi.b));
  const Lab most_b = rgb_to_lab(pack_rgb(hi.r, hi.g, lo.b));
  LabBox box;
  box.l_lo = darkest.l - kMargin;
  box.l_hi = lightest.l + kMargin;
  box.a_lo = least_a.a - kMargin;
  box.a_hi = most_a.a + kMargin;
  box.b_lo = least_b.b - kMargin;
  box.b_hi = most_b.b + kMargin;
  // Chroma: sqrt(a^2 + b^2) rises with |a| and |b|, so its least is at the rectangle's point
  // nearest the origin and its largest at the farthest corner.
  const float a_near = gap_to_interval(0.0f, box.a_lo, box.a_hi);
  const float b_near = gap_to_interval(0.0f, box.b_lo, box.b_hi);
  const float a_far = std::max(-box.a_lo, box.a_hi);
  const float b_far = std::max(-box.b_lo, box.b_hi);
  box.c_lo = std::sqrt(a_near * a_near + b_near * b_near);
  box.c_hi = std::sqrt(a_far * a_far + b_far * b_far);
  return box;
}

namespace {

// The least and largest T and the largest |sin(2 d_theta)| over arcs of mean hue, by whole
// degrees: level j holds each over the 2^j sectors from a sector on (wrapping at 360), so that
// any arc is covered by two overlapping runs.
constexpr int kHueSectors = 360;
constexpr int kHueLevels = 9;  // runs of up to 256 degrees

struct HueTables {
  float t_lo[kHueLevels][kHueSectors];
  float t_hi[kHueLevels][kHueSectors];
  float rotation[kHueLevels][kHueSectors];
};

const HueTables& hue_tables() {
  static const HueTables tables = [] {
    HueTables t{};
    constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
    for (int k = 0; k < kHueSectors; ++k) {
      double lo = 10.0;
      double hi = -10.0;
      double rotation = 0.0;
      // Samples 0.01 degrees apart: between them T moves by at most 2.41 x 1.75e-4 / 2 and
      // sin(2 d_theta) by less, which the margin below covers with the float formula's rounding.
      for (int i = 0; i <= 100; ++i) {
        const double h = k + i / 100.0;
        const double value = 1.0 - 0.17 * std::cos((h - 30.0) * kRadPerDeg) + 0.24 * std::cos(2.0 * h * kRadPerDeg) +
                             0.32 * std::cos((3.0 * h + 6.0) * kRadPerDeg) -
                             0.20 * std::cos((4.0 * h - 63.0) * kRadPerDeg);
        const double e = (h - 275.0) / 25.0;
        lo = std::min(lo, value);
        hi = std::max(hi, value);
        rotation = std::max(rotation, std::fabs(std::sin(2.0 * 30.0 * std::exp(-e * e) * kRadPerDeg)));
      }
      t.t_lo[0][k] = static_cast<float>(lo - 1e-3);
      t.t_hi[0][k] = static_cast<float>(hi + 1e-3);
      t.rotation[0][k] = static_cast<float>(rotation + 1e-3);
    }
    for (int j = 1; j < kHueLevels; ++j) {
      const int half = 1 << (j - 1);
      for (int k = 0; k < kHueSectors; ++k) {
        const int next = (k + half) % kHueSectors;
        t.t_lo[j][k] = std::min(t.t_lo[j - 1][k], t.t_lo[j - 1][next]);
        t.t_hi[j][k] = std::max(t.t_hi[j - 1][k], t.t_hi[j - 1][next]);
        t.rotation[j][k] = std::max(t.rotation[j - 1][k], t.rotation[j - 1][next]);
      }
    }
    return t;
  }();
  return tables;
}

// atan2(y, x) within 2e-6 radians (a polynomial in the tangent of the angle folded into
// [0, 45] degrees, within 1.8e-6 of atan there); 0 when both are 0.
float close_atan2(float y, float x) {
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  const float big = std::max(ax, ay);
  const float z = big > 0.0f ? std::min(ax, ay) / big : 0.0f;
  const float z2 = z * z;
  const float tail = 0.19354346f + z2 * (-0.11643287f + z2 * (0.05265332f + z2 * -0.01172120f));
  float a = z * (0.99997726f + z2 * (-0.33262347f + z2 * tail));
  a = ay > ax ? 1.5707964f - a : a;
  a = x < 0.0f ? 3.1415927f - a : a;
  return y < 0.0f ? -a : a;
}

// sin(x) for x in [0, pi] within 4e-6 (folded into [0, pi/2], where the Taylor series to x^9
// leaves less than x^11 / 11!), for a few bounds that allow that much.
float close_sin(float x) {
  const float y = std::min(x, 3.1415927f - x);
  const float y2 = y * y;
  return y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f)))));
}

}  // namespace

Ciede2000HueFrame ciede2000_hue_frame(const LabBox& box) {
  Ciede2000HueFrame frame;
  frame.x = (box.a_lo + box.a_hi) / 2.0f;
  frame.y = (box.b_lo + box.b_hi) / 2.0f;
  frame.degrees = std::atan2(frame.y, frame.x) * 57.29578f;
  return frame;
}

Ciede2000HueWeights ciede2000_box_hue_weights(const LabBox& box, const Ciede2000HueFrame& frame, float a2, float b2,
                                              float c2) {
  // a' = (1 + G) a with G between its values at the largest and the least mean chroma: the
  // sample's (a', b) lies in the rectangle spanned by the first four points below and the
  // entry's on the segment between the last two. When the rectangle lies in the open half-plane
  // towards the frame's direction m, the sample's direction lies between the extreme directions
  // of its corners, which spans less than 180 degrees, and the entry's between its two ends.
  // The angle between the two, |dh'|, then lies between the least and the largest gap of those
  // arcs; and when both arcs fit within less than 180 degrees, the mean hue (the bisector along
  // the shorter arc) lies within them too.
  const Ciede2000HueWeights any;
  if (c2 == 0.0f) {
    return any;
  }
  const float g_lo = ciede2000_g((box.c_hi + c2) / 2.0f);
  const float g_hi = ciede2000_g((box.c_lo + c2) / 2.0f);
  const float ap_lo = box.a_lo * (box.a_lo < 0.0f ? 1.0f + g_hi : 1.0f + g_lo);
  const float ap_hi = box.a_hi * (box.a_hi > 0.0f ? 1.0f + g_hi : 1.0f + g_lo);
  const float points[6][2] = {{ap_lo, box.b_lo},       {ap_lo, box.b_hi},       {ap_hi, box.b_lo},
                              {ap_hi, box.b_hi},       {(1.0f + g_lo) * a2, b2}, {(1.0f + g_hi) * a2, b2}};
  // Angles from m, in radians.
  float angle[6];
  for (int i = 0; i < 6; ++i) {
    const float dot = frame.x * points[i][0] + frame.y * points[i][1];
    const float cross = frame.x * points[i][1] - frame.y * points[i][0];
    if (i < 4 && !(dot > 0.0f)) {
      return any;
    }
    angle[i] = close_atan2(cross, dot);
  }
  // Widened for close_atan2's error and the rounding of the directions and of the formula's hue
  // angles (atan2 in float, within 1e-6).
  constexpr float kWiden = 2e-4f;
  const float sample_lo = std::min(std::min(angle[0], angle[1]), std::min(angle[2], angle[3])) - kWiden;
  const float sample_hi = std::max(std::max(angle[0], angle[1]), std::max(angle[2], angle[3])) + kWiden;
  const float entry_lo = std::min(angle[4], angle[5]) - kWiden;
  const float entry_hi = std::max(angle[4], angle[5]) + kWiden;
  if (!(entry_hi - entry_lo < 1.0f)) {
    return any;  // the entry's direction wraps around behind m
  }
  // The entry's angle less the sample's lies in [entry_lo - sample_hi, entry_hi - sample_lo];
  // |dh'| is its size, or 2 pi less that beyond pi, and sin(|dh'| / 2) = sin(size / 2) either
  // way, which rises up to pi and falls after: its least is at an end of the range of sizes.
  Ciede2000HueWeights w;
  constexpr float kPi = 3.1415927f;
  const float least = entry_lo - sample_hi;
  const float most = entry_hi - sample_lo;
  const float size_lo = std::max(std::max(-most, least), 0.0f);
  const float size_hi = std::max(-least, most);
  const float far_half_sin = close_sin(std::min(size_hi, 2.0f * kPi) / 2.0f);
  w.half_sin_lo = std::max(std::min(close_sin(size_lo / 2.0f), far_half_sin) - 1e-5f, 0.0f);
  w.half_sin_hi = size_hi < kPi ? std::min(close_sin(size_hi / 2.0f) + 1e-5f, 1.0f) : 1.0f;
  // Within less than a half turn either way, the sign of the difference is the formula's too.
  w.turn = least > 0.0f && most < kPi ? 1.0f : (most < 0.0f && least > -kPi ? -1.0f : 0.0f);

  constexpr float kDegPerRad = 57.29578f;
  const float first = std::min(sample_lo, entry_lo);
  const float last = std::max(sample_hi, entry_hi);
  if (!(last - first < 3.1f)) {
    return w;
  }
  const int from = static_cast<int>(std::floor(frame.degrees + first * kDegPerRad));
  const int to = static_cast<int>(std::floor(frame.degrees + last * kDegPerRad));
  const int length = to - from + 1;
  int level = 0;
  while ((2 << level) <= length) {
    ++level;
  }
  const int k1 = (from % kHueSectors + kHueSectors) % kHueSectors;
  const int k2 = ((to - (1 << level) + 1) % kHueSectors + kHueSectors) % kHueSectors;
  const HueTables& t = hue_tables();
  w.t_lo = std::min(t.t_lo[level][k1], t.t_lo[level][k2]);
  w.t_hi = std::max(t.t_hi[level][k1], t.t_hi[level][k2]);
  w.rotation = std::max(t.rotation[level][k1], t.rotation[level][k2]);
  return w;
}

}  // namespace quib
