/*
 * Turns a packed 8-bit RGB colour into the four coordinates a metric compares, and computes the
 * squared CIE94 and CIEDE2000 differences that the header's inline distances call. The Lab metrics
 * carry chroma in the fourth coordinate so that the distances need not recompute it. Every other
 * metric leaves that coordinate at 0.
 */
#include "quibcore/color/metric_distance.h"

namespace quib {
namespace {

constexpr float kDegPerRad = 57.29578f;
constexpr float kRadPerDeg = 0.017453292f;
constexpr float kTwentyFiveToSeventh = 6103515625.0f;

float chroma_of(const Lab& c) { return std::sqrt(c.a * c.a + c.b * c.b); }

MetricColor make_lab_color(const Lab& c) { return MetricColor{c.l, c.a, c.b, chroma_of(c)}; }

// Hue angle in degrees in [0, 360); 0 for a neutral colour.
float hue_degrees(float b, float a) {
  // A neutral colour has no defined hue; returning 0 makes the mean-hue sum below equal the other
  // colour's hue.
  if (b == 0.0f && a == 0.0f) {
    return 0.0f;
  }
  float h = std::atan2(b, a) * kDegPerRad;
  if (h < 0.0f) {
    h += 360.0f;
  }
  // A hair below zero can round up to exactly 360 after the shift.
  if (h >= 360.0f) {
    h -= 360.0f;
  }
  return h;
}

}  // namespace

MetricColor make_metric_color(ColorMetric metric, std::uint32_t packed) {
  switch (metric) {
    case ColorMetric::Cie76:
    case ColorMetric::Cie94:
    case ColorMetric::Ciede2000: {
      const Lab lab = rgb_to_lab(packed);
      return MetricColor{lab.l, lab.a, lab.b, chroma_of(lab)};
    }
    case ColorMetric::Oklab: {
      const Oklab ok = rgb_to_oklab(packed);
      return MetricColor{ok.l, ok.a, ok.b, 0.0f};
    }
    case ColorMetric::YCbCr: {
      const YCbCr ycc = rgb_to_ycbcr(packed);
      return MetricColor{ycc.y, ycc.cb, ycc.cr, 0.0f};
    }
    case ColorMetric::Luma: return MetricColor{luma(packed), 0.0f, 0.0f, 0.0f};
    // None, Rgb, Manhattan, WeightedRgb, Redmean and any unknown ordinal take the raw channels.
    default: {
      const Rgb8 c = unpack_rgb(packed);
      return MetricColor{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 0.0f};
    }
  }
}

// The template reads chroma only from its first argument, so `reference` sets both weights.
float cie94_sq(const Lab& reference, const Lab& other) {
  return metric_distance<ColorMetric::Cie94>(make_lab_color(reference), make_lab_color(other));
}

float ciede2000_sq(const Lab& x1, float c1, const Lab& x2, float c2) {
  const float c_mean = (c1 + c2) / 2.0f;
  const float c_mean7 = std::pow(c_mean, 7.0f);
  // G stretches a* so that near-neutral pairs weigh hue more: a mean chroma of 0 gives g = 0.5, 25
  // gives sqrt(0.5) and g ≈ 0.146, and far above 25 g falls towards 0.
  const float g = 0.5f * (1.0f - std::sqrt(c_mean7 / (c_mean7 + kTwentyFiveToSeventh)));
  const float a1p = (1.0f + g) * x1.a;
  const float a2p = (1.0f + g) * x2.a;
  const float c1p = std::sqrt(a1p * a1p + x1.b * x1.b);
  const float c2p = std::sqrt(a2p * a2p + x2.b * x2.b);
  const float h1p = hue_degrees(x1.b, a1p);
  const float h2p = hue_degrees(x2.b, a2p);
  const float chroma_product = c1p * c2p;

  const float dlp = x2.l - x1.l;
  const float dcp = c2p - c1p;
  float dhp = 0.0f;
  // A zero primed chroma on either side leaves the hue difference at 0; otherwise it is wrapped
  // the short way round, so h1 350 and h2 10 give -340, then +20.
  if (chroma_product != 0.0f) {
    dhp = h2p - h1p;
    if (dhp > 180.0f) {
      dhp -= 360.0f;
    } else if (dhp < -180.0f) {
      dhp += 360.0f;
    }
  }
  const float dhp_big = 2.0f * std::sqrt(chroma_product) * std::sin((dhp / 2.0f) * kRadPerDeg);

  const float l_mean = (x1.l + x2.l) / 2.0f;
  const float cp_mean = (c1p + c2p) / 2.0f;
  float h_mean = h1p + h2p;
  // The mean is taken around the circle: 350 and 10 differ by 340 and sum to 360, so the mean is
  // (360 - 360) / 2 = 0.
  if (chroma_product != 0.0f) {
    if (std::fabs(h1p - h2p) <= 180.0f) {
      h_mean = (h1p + h2p) / 2.0f;
    } else if (h1p + h2p < 360.0f) {
      h_mean = (h1p + h2p + 360.0f) / 2.0f;
    } else {
      h_mean = (h1p + h2p - 360.0f) / 2.0f;
    }
  }

  const float t = 1.0f - 0.17f * std::cos((h_mean - 30.0f) * kRadPerDeg) +
                  0.24f * std::cos((2.0f * h_mean) * kRadPerDeg) +
                  0.32f * std::cos((3.0f * h_mean + 6.0f) * kRadPerDeg) -
                  0.20f * std::cos((4.0f * h_mean - 63.0f) * kRadPerDeg);
  const float e = (h_mean - 275.0f) / 25.0f;
  const float d_theta = 30.0f * std::exp(-(e * e));
  const float cp_mean7 = std::pow(cp_mean, 7.0f);
  const float rc = 2.0f * std::sqrt(cp_mean7 / (cp_mean7 + kTwentyFiveToSeventh));
  const float sl = ciede2000_sl(l_mean);
  const float sc = 1.0f + 0.045f * cp_mean;
  const float sh = 1.0f + 0.015f * cp_mean * t;
  const float rt = -std::sin((2.0f * d_theta) * kRadPerDeg) * rc;

  const float tl = dlp / sl;
  const float tc = dcp / sc;
  const float th = dhp_big / sh;
  // Left squared, since the root would not change which entry is nearest; rt couples the chroma
  // and hue terms.
  return tl * tl + tc * tc + th * th + rt * tc * th;
}

float ciede2000_sq(const Lab& x1, const Lab& x2) { return ciede2000_sq(x1, chroma_of(x1), x2, chroma_of(x2)); }

}  // namespace quib
