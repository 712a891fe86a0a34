#pragma once
// The eleven palette-matching distances, written once and shared by the plain palette search and
// the cached lookup so that both give bit-identical results. Every distance is "smaller is nearer";
// the squared forms are never rooted.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "quibcore/color/color_space.h"
#include "quibcore/model/enums.h"

namespace quib {

// One colour in every form a metric reads. Only the forms the metric needs are filled in.
struct MetricColor {
  std::uint32_t packed = 0;
  int r = 0;
  int g = 0;
  int b = 0;
  Lab lab;
  float chroma = 0.0f;  // sqrt(a^2 + b^2) of lab
  Oklab oklab;
  YCbCr ycbcr;
  float luma = 0.0f;
};

MetricColor make_metric_color(ColorMetric metric, std::uint32_t packed);

// Squared CIE94 difference, graphic-arts weights, `reference` weighting the chroma terms.
float cie94_sq(const Lab& reference, float reference_chroma, const Lab& other, float other_chroma);
float cie94_sq(const Lab& reference, const Lab& other);

// Squared CIEDE2000 difference (kL = kC = kH = 1).
float ciede2000_sq(const Lab& x1, float c1, const Lab& x2, float c2);
float ciede2000_sq(const Lab& x1, const Lab& x2);

template <ColorMetric M>
inline float metric_distance(const MetricColor& p, const MetricColor& q) {
  if constexpr (M == ColorMetric::Rgb) {
    const int dr = p.r - q.r;
    const int dg = p.g - q.g;
    const int db = p.b - q.b;
    return static_cast<float>(dg * dg + dr * dr + db * db);
  } else if constexpr (M == ColorMetric::Manhattan) {
    return static_cast<float>(std::abs(p.g - q.g) + std::abs(p.r - q.r) + std::abs(p.b - q.b));
  } else if constexpr (M == ColorMetric::Redmean) {
    const float m = (static_cast<float>(q.r) + static_cast<float>(p.r)) / 2.0f;
    const float dr = static_cast<float>(p.r - q.r);
    const float dg = static_cast<float>(p.g - q.g);
    const float db = static_cast<float>(p.b - q.b);
    return 4.0f * (dg * dg) + (2.0f + m / 256.0f) * (dr * dr) + (2.0f + (255.0f - m) / 256.0f) * (db * db);
  } else if constexpr (M == ColorMetric::Cie76) {
    const float dl = p.lab.l - q.lab.l;
    const float da = p.lab.a - q.lab.a;
    const float db = p.lab.b - q.lab.b;
    return dl * dl + da * da + db * db;
  } else if constexpr (M == ColorMetric::Cie94) {
    return cie94_sq(p.lab, p.chroma, q.lab, q.chroma);
  } else if constexpr (M == ColorMetric::Ciede2000) {
    return ciede2000_sq(p.lab, p.chroma, q.lab, q.chroma);
  } else if constexpr (M == ColorMetric::Oklab) {
    const float dl = p.oklab.l - q.oklab.l;
    const float da = p.oklab.a - q.oklab.a;
    const float db = p.oklab.b - q.oklab.b;
    return dl * dl + da * da + db * db;
  } else if constexpr (M == ColorMetric::YCbCr) {
    const float dcb = p.ycbcr.cb - q.ycbcr.cb;
    const float dy = p.ycbcr.y - q.ycbcr.y;
    const float dcr = p.ycbcr.cr - q.ycbcr.cr;
    return dcb * dcb + 2.0f * (dy * dy) + dcr * dcr;
  } else if constexpr (M == ColorMetric::Luma) {
    const float dl = p.luma - q.luma;
    return dl * dl;
  } else {
    // None and WeightedRgb.
    return weighted_rgb_sq(p.packed, q.packed);
  }
}

// Calls f(std::integral_constant<ColorMetric, M>{}) for the runtime metric, so that loops over a
// palette are compiled once per metric with the distance inlined. Unknown ordinals behave as None.
template <class F>
decltype(auto) dispatch_metric(ColorMetric metric, F&& f) {
  using M = ColorMetric;
  switch (metric) {
    case M::Rgb: return f(std::integral_constant<M, M::Rgb>{});
    case M::Manhattan: return f(std::integral_constant<M, M::Manhattan>{});
    case M::Redmean: return f(std::integral_constant<M, M::Redmean>{});
    case M::Cie76: return f(std::integral_constant<M, M::Cie76>{});
    case M::Cie94: return f(std::integral_constant<M, M::Cie94>{});
    case M::Ciede2000: return f(std::integral_constant<M, M::Ciede2000>{});
    case M::Oklab: return f(std::integral_constant<M, M::Oklab>{});
    case M::YCbCr: return f(std::integral_constant<M, M::YCbCr>{});
    case M::Luma: return f(std::integral_constant<M, M::Luma>{});
    case M::None:
    case M::WeightedRgb:
    default: return f(std::integral_constant<M, M::WeightedRgb>{});
  }
}

}  // namespace quib
