#pragma once
// The eleven palette-matching distances, written once and shared by the plain palette search and
// the cached lookup so that both give bit-identical results. Every distance is "smaller is nearer";
// the squared forms are never rooted.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "quibcore/color/color_space.h"
#include "quibcore/model/enums.h"

namespace quib {

// The coordinates a metric compares, by metric: the 8-bit channels as floats (None, Rgb,
// Manhattan, WeightedRgb, Redmean), L*, a*, b* and chroma (Cie76, Cie94, Ciede2000), Oklab L, a, b,
// YCbCr Y, Cb, Cr, or luma alone. Four plain floats so that a palette can be held as four arrays
// and searched with vector instructions; every distance below gives exactly what the named colour
// functions give, since the channel differences are small integers and exact in floats.
struct MetricColor {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

MetricColor make_metric_color(ColorMetric metric, std::uint32_t packed);

// Squared CIE94 difference, graphic-arts weights, `reference` weighting the chroma terms.
float cie94_sq(const Lab& reference, const Lab& other);

// CIEDE2000's lightness weight SL for the mean lightness of a pair.
inline float ciede2000_sl(float l_mean) {
  const float l50 = l_mean - 50.0f;
  const float l50_sq = l50 * l50;
  return 1.0f + 0.015f * l50_sq / std::sqrt(20.0f + l50_sq);
}

// Squared CIEDE2000 difference (kL = kC = kH = 1).
float ciede2000_sq(const Lab& x1, float c1, const Lab& x2, float c2);
float ciede2000_sq(const Lab& x1, const Lab& x2);

// Distance from the sample p to a palette colour with coordinates (qx, qy, qz, qw).
template <ColorMetric M>
inline float metric_distance(const MetricColor& p, float qx, float qy, float qz, float qw) {
  if constexpr (M == ColorMetric::Rgb) {
    const float dr = p.x - qx;
    const float dg = p.y - qy;
    const float db = p.z - qz;
    return dg * dg + dr * dr + db * db;
  } else if constexpr (M == ColorMetric::Manhattan) {
    return std::fabs(p.y - qy) + std::fabs(p.x - qx) + std::fabs(p.z - qz);
  } else if constexpr (M == ColorMetric::Redmean) {
    const float m = (qx + p.x) / 2.0f;
    const float dr = p.x - qx;
    const float dg = p.y - qy;
    const float db = p.z - qz;
    return 4.0f * (dg * dg) + (2.0f + m / 256.0f) * (dr * dr) + (2.0f + (255.0f - m) / 256.0f) * (db * db);
  } else if constexpr (M == ColorMetric::Cie76 || M == ColorMetric::Oklab) {
    const float dl = p.x - qx;
    const float da = p.y - qy;
    const float db = p.z - qz;
    return dl * dl + da * da + db * db;
  } else if constexpr (M == ColorMetric::Cie94) {
    // The sample is the reference: its chroma sets both weights.
    const float dl = p.x - qx;
    const float dc = p.w - qw;
    const float da = p.y - qy;
    const float db = p.z - qz;
    const float dh2 = std::max(da * da + db * db - dc * dc, 0.0f);
    const float sc = 1.0f + 0.045f * p.w;
    const float sh = 1.0f + 0.015f * p.w;
    return dl * dl + (dc / sc) * (dc / sc) + dh2 / (sh * sh);
  } else if constexpr (M == ColorMetric::Ciede2000) {
    return ciede2000_sq(Lab{p.x, p.y, p.z}, p.w, Lab{qx, qy, qz}, qw);
  } else if constexpr (M == ColorMetric::YCbCr) {
    const float dy = p.x - qx;
    const float dcb = p.y - qy;
    const float dcr = p.z - qz;
    return dcb * dcb + 2.0f * (dy * dy) + dcr * dcr;
  } else if constexpr (M == ColorMetric::Luma) {
    const float dl = p.x - qx;
    return dl * dl;
  } else {
    // None and WeightedRgb: weighted_rgb_sq.
    const float dr = p.x - qx;
    const float dg = p.y - qy;
    const float db = p.z - qz;
    return 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
  }
}

template <ColorMetric M>
inline float metric_distance(const MetricColor& p, const MetricColor& q) {
  return metric_distance<M>(p, q.x, q.y, q.z, q.w);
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
