#include "quibcore/color/metric_bounds.h"

#include <array>

namespace quib {
namespace {

// How far the estimated mean hue may be from the one the formula computes, in degrees: the arc
// tangent's error (under 0.22) with room to spare.
constexpr float kHueSlack = 0.5f;

// Bounds of CIEDE2000's hue weighting T and of sin(2 dtheta), on which RT depends, for mean
// hues in one degree.
struct HueWeights {
  float t_low = 0.0f;
  float t_high = 0.0f;
  float s_low = 0.0f;
  float s_high = 0.0f;
};

double hue_weight_t(double h) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  return 1.0 - 0.17 * std::cos((h - 30.0) * kRad) + 0.24 * std::cos(2.0 * h * kRad) +
         0.32 * std::cos((3.0 * h + 6.0) * kRad) - 0.20 * std::cos((4.0 * h - 63.0) * kRad);
}

double hue_weight_s(double h) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double e = (h - 275.0) / 25.0;
  return std::sin(2.0 * 30.0 * std::exp(-e * e) * kRad);
}

struct HueWeightTable {
  std::array<HueWeights, 360> by_degree{};
  HueWeights any;
};

const HueWeightTable& hue_weight_table() {
  static const HueWeightTable table = [] {
    // Sampled 64 times per degree, then widened by more than the change between samples (T moves
    // at most 0.043 and sin(2 dtheta) 0.037 per degree) and the float formula's rounding.
    constexpr int kSteps = 64;
    constexpr double kWiden = 2e-3;
    HueWeightTable t;
    t.any = HueWeights{1e9f, -1e9f, 0.0f, 0.0f};
    for (int degree = 0; degree < 360; ++degree) {
      double t_low = 1e9;
      double t_high = -1e9;
      double s_low = 1e9;
      double s_high = -1e9;
      for (int i = 0; i <= kSteps; ++i) {
        const double h = degree + static_cast<double>(i) / kSteps;
        t_low = std::min(t_low, hue_weight_t(h));
        t_high = std::max(t_high, hue_weight_t(h));
        s_low = std::min(s_low, hue_weight_s(h));
        s_high = std::max(s_high, hue_weight_s(h));
      }
      HueWeights& w = t.by_degree[static_cast<std::size_t>(degree)];
      w.t_low = static_cast<float>(t_low - kWiden);
      w.t_high = static_cast<float>(t_high + kWiden);
      w.s_low = static_cast<float>(std::max(s_low - kWiden, 0.0));
      w.s_high = static_cast<float>(s_high + kWiden);
      t.any.t_low = std::min(t.any.t_low, w.t_low);
      t.any.t_high = std::max(t.any.t_high, w.t_high);
      t.any.s_high = std::max(t.any.s_high, w.s_high);
    }
    return t;
  }();
  return table;
}

// The weights over mean hues within kHueSlack of h, wrapping at 360. Hues just below 360 and
// just above 0 meet there: dtheta is about 3e-4 degrees at 360 and nil at 0, far inside the
// widening of the table.
HueWeights hue_weights_near(const HueWeightTable& table, float h) {
  const auto cell = [&](float degree) {
    int d = static_cast<int>(std::floor(degree));
    d = ((d % 360) + 360) % 360;
    return table.by_degree[static_cast<std::size_t>(d)];
  };
  const HueWeights a = cell(h - kHueSlack);
  const HueWeights b = cell(h + kHueSlack);
  return HueWeights{std::min(a.t_low, b.t_low), std::max(a.t_high, b.t_high), std::min(a.s_low, b.s_low),
                    std::max(a.s_high, b.s_high)};
}

}  // namespace

void ciede2000_sq_ranges(const MetricColor& sample, Ciede2000RangeBlock& block) {
  constexpr std::size_t n = kCiede2000RangeLanes;
  const float* l = block.l;
  const float* a = block.a;
  const float* b = block.b;
  const float* c = block.c;
  float* lower = block.lower;
  float* upper = block.upper;
  // Lane by lane in three passes over plain columns, so that the arithmetic becomes vector
  // instructions and only the table look-up goes one lane at a time.
  float tl_sq[n];
  float x[n];
  float dhp[n];
  float cp_mean[n];
  float rc[n];
  float sign_known[n];
  float same_sign[n];
  float mean_hue[n];
  float hue_known[n];
  const float l1 = sample.x;
  const float a1 = sample.y;
  const float b1 = sample.z;
  const float c1 = sample.w;
  for (std::size_t j = 0; j < n; ++j) {
    const Ciede2000Parts p = ciede2000_parts(l1, a1, b1, c1, l[j], a[j], b[j], c[j]);
    tl_sq[j] = p.tl_sq;
    x[j] = p.x;
    dhp[j] = p.dhp;
    cp_mean[j] = p.cp_mean;
    rc[j] = p.rc;
    // RT x y = -|RT| x y when dC' and dH' have the same sign, +|RT| x y when not; dH' has the
    // sign of the turn from the sample's hue to the entry's. Both must be clear of rounding.
    const float turn = p.a1p * b[j] - b1 * p.a2p;
    // Flags are kept as 0 or 1 in floats, combined by multiplication: no branches in the loop.
    sign_known[j] = (std::fabs(turn) > 1e-3f * p.c1p * p.c2p ? 1.0f : 0.0f) *
                    (std::fabs(p.dcp) > 1e-3f * (p.c1p + p.c2p) ? 1.0f : 0.0f);
    same_sign[j] = (turn > 0.0f) == (p.dcp > 0.0f) ? 1.0f : 0.0f;
    // The formula's mean hue is the direction halfway between the two a'b' directions along the
    // shorter arc. The estimate is unreliable when a chroma nears zero or the hues are nearly
    // opposite (the formula may then pick the other half turn): any mean hue is allowed there.
    const bool chromatic = std::min(p.c1p, p.c2p) > 1e-3f;
    const float c1p = chromatic ? p.c1p : 1.0f;
    const float c2p = chromatic ? p.c2p : 1.0f;
    const float ux = p.a1p / c1p + p.a2p / c2p;
    const float uy = b1 / c1p + b[j] / c2p;
    hue_known[j] = (chromatic ? 1.0f : 0.0f) * (ux * ux + uy * uy > 0.01f ? 1.0f : 0.0f);
    mean_hue[j] = approx_hue_degrees(uy, ux);
  }
  float t_low[n];
  float t_high[n];
  float s_low[n];
  float s_high[n];
  const HueWeightTable& table = hue_weight_table();
  for (std::size_t j = 0; j < n; ++j) {
    const HueWeights w = hue_known[j] != 0.0f ? hue_weights_near(table, mean_hue[j]) : table.any;
    t_low[j] = std::max(w.t_low, 0.0f);
    t_high[j] = w.t_high;
    s_low[j] = w.s_low;
    s_high[j] = w.s_high;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const float rt_low = s_low[j] * rc[j] * 0.999f;
    const float rt_high = s_high[j] * rc[j] * 1.001f + 1e-6f;
    const float y_low = dhp[j] / (1.0f + 0.015f * cp_mean[j] * t_high[j]);
    const float y_high = dhp[j] / (1.0f + 0.015f * cp_mean[j] * t_low[j]);
    const float x_sq = x[j] * x[j];
    const float opposite_low = x_sq + y_low * y_low + rt_low * x[j] * y_low;
    const float any_low = ciede2000_chroma_hue_floor(x[j], y_low, y_high, rt_high);
    const float same_high = x_sq + y_high * y_high - rt_low * x[j] * y_low;
    const float any_high = x_sq + y_high * y_high + rt_high * x[j] * y_high;
    const float opposite = sign_known[j] * (1.0f - same_sign[j]);
    const float agree = sign_known[j] * same_sign[j];
    const float low = opposite > 0.0f ? opposite_low : any_low;
    const float high = agree > 0.0f ? same_high : any_high;
    lower[j] = (tl_sq[j] + low) * kCiede2000BoundScale - kCiede2000BoundSlack;
    upper[j] = (tl_sq[j] + high) * (2.0f - kCiede2000BoundScale) + kCiede2000BoundSlack;
  }
}

DistanceRange ciede2000_sq_range(const MetricColor& sample, const MetricColor& entry) {
  Ciede2000RangeBlock block;
  for (std::size_t j = 0; j < kCiede2000RangeLanes; ++j) {
    block.set(j, entry);
  }
  ciede2000_sq_ranges(sample, block);
  return DistanceRange{block.lower[0], block.upper[0]};
}

}  // namespace quib
