// The bilateral blur. Its range factor depends on a colour distance, so every tap needs an exponent;
// the work is arranged so that each pair of pixels gets its exponent once and the weighted sums run
// over whole vectors of pixels.

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/pixel_lanes.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"
#include "quibcore/prerender/window_filters.h"

#if QUIB_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace quib {
namespace {

using lanes::Vec16;
using lanes::Vec8;
using lanes::Width;

// Vector loads and stores through references: a vector wider than the baseline's may not cross a
// function boundary by value.
template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void store(float* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// The squared colour distance 0.3·dr² + 0.59·dg² + 0.11·db² of a[i] and b[i] (rgb_distance before
// its root), for i from `start` up to n in groups of the vector's width; returns where it stopped.
// The r, g and b values of a pixel are `apart` floats apart.
template <class V>
[[gnu::always_inline]] inline std::size_t squared_distances(const float* a, const float* b, std::size_t apart,
                                                            float* sq, std::size_t start, std::size_t n) {
  constexpr std::size_t L = sizeof(V) / sizeof(float);
  std::size_t x = start;
  for (; x + L <= n; x += L) {
    V ar, ag, ab, br, bg, bb;
    load(ar, a + x);
    load(ag, a + apart + x);
    load(ab, a + 2 * apart + x);
    load(br, b + x);
    load(bg, b + apart + x);
    load(bb, b + 2 * apart + x);
    const V dr = ar - br, dg = ag - bg, db = ab - bb;
    const V sum = 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
    store(sq + x, sum);
  }
  return x;
}

// Squared distances from x on, four lanes at a time and then one by one.
void squared_distances_tail(const float* a, const float* b, std::size_t apart, float* sq, std::size_t x,
                            std::size_t n) {
  for (x = squared_distances<simd::Vec4>(a, b, apart, sq, x, n); x < n; ++x) {
    const float dr = a[x] - b[x];
    const float dg = a[apart + x] - b[apart + x];
    const float db = a[2 * apart + x] - b[2 * apart + x];
    sq[x] = 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
  }
}

// The exponent's argument −(d·d) / den of the range factor from d² as rgb_distance's root takes it,
// in place, four lanes at a time from `start`; the root, square, sign and division are exact lane
// by lane.
void range_arguments_tail(float* v, float den, std::size_t x, std::size_t n) {
  const simd::Vec4 den4 = {den, den, den, den};
  for (; x + 4 <= n; x += 4) {
    const simd::Vec4 d = simd::sqrt4(simd::load4(v + x));
    simd::store4(v + x, -(d * d) / den4);
  }
  for (; x < n; ++x) {
    const float d = std::sqrt(v[x]);
    v[x] = -(d * d) / den;
  }
}

// Weighted sums of one output row for the pixels from `start` in groups of the vector's width: for
// every pixel the taps are added in window order (rows of the window top to bottom, each left to
// right), the order of a plain loop, while the sums stay in registers. tap_pixels[t] points at the
// tap's r values (g and b follow `apart` floats apart), tap_range[t] at its range factors, both
// already shifted by the tap's offset. Returns where it stopped.
template <class V>
[[gnu::always_inline]] inline std::size_t weighted_sums(const float* const* tap_range,
                                                        const float* const* tap_pixels, const float* spatial,
                                                        int taps, std::size_t apart, const Rgbf* row, Rgbf* o,
                                                        std::size_t start, std::size_t n) {
  constexpr std::size_t L = sizeof(V) / sizeof(float);
  std::size_t x = start;
  for (; x + L <= n; x += L) {
    V sr = {}, sg = {}, sb = {}, total = {};
    for (int t = 0; t < taps; ++t) {
      V range, pr, pg, pb;
      load(range, tap_range[t] + x);
      const float* p = tap_pixels[t] + x;
      load(pr, p);
      load(pg, p + apart);
      load(pb, p + 2 * apart);
      const V weight = spatial[t] * range;
      sr = sr + weight * pr;
      sg = sg + weight * pg;
      sb = sb + weight * pb;
      total = total + weight;
    }
    // Lanes whose total is not positive keep their pixel; their quotients are not used.
    const V qr = sr / total, qg = sg / total, qb = sb / total;
    for (std::size_t l = 0; l < L; ++l) {
      o[x + l] = total[l] > 0.0f ? Rgbf{qr[l], qg[l], qb[l]} : row[x + l];
    }
  }
  return x;
}

void weighted_sums_tail(const float* const* tap_range, const float* const* tap_pixels, const float* spatial,
                        int taps, std::size_t apart, const Rgbf* row, Rgbf* o, std::size_t x, std::size_t n) {
  x = weighted_sums<simd::Vec4>(tap_range, tap_pixels, spatial, taps, apart, row, o, x, n);
  for (; x < n; ++x) {
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, total = 0.0f;
    for (int t = 0; t < taps; ++t) {
      const float weight = spatial[t] * tap_range[t][x];
      const float* p = tap_pixels[t] + x;
      sr += weight * p[0];
      sg += weight * p[apart];
      sb += weight * p[2 * apart];
      total += weight;
    }
    o[x] = total > 0.0f ? Rgbf{sr / total, sg / total, sb / total} : row[x];
  }
}

#if QUIB_HAVE_AVX2_PATHS
QUIB_TARGET_AVX2 void range_arguments_wide(const float* a, const float* b, std::size_t apart, float den, float* arg,
                                           std::size_t n) {
  const std::size_t end = squared_distances<Vec8>(a, b, apart, arg, 0, n);
  const __m256 den8 = _mm256_set1_ps(den);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  for (std::size_t x = 0; x < end; x += 8) {
    const __m256 d = _mm256_sqrt_ps(_mm256_loadu_ps(arg + x));
    _mm256_storeu_ps(arg + x, _mm256_div_ps(_mm256_xor_ps(_mm256_mul_ps(d, d), sign), den8));
  }
  squared_distances_tail(a, b, apart, arg, end, n);
  range_arguments_tail(arg, den, end, n);
}
__attribute__((target("avx512f"))) void range_arguments_widest(const float* a, const float* b, std::size_t apart,
                                                               float den, float* arg, std::size_t n) {
  const std::size_t end = squared_distances<Vec16>(a, b, apart, arg, 0, n);
  const __m512 den16 = _mm512_set1_ps(den);
  const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
  for (std::size_t x = 0; x < end; x += 16) {
    const __m512 d = _mm512_maskz_sqrt_ps(0xFFFF, _mm512_loadu_ps(arg + x));
    const __m512 negated = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(_mm512_mul_ps(d, d)), sign));
    _mm512_storeu_ps(arg + x, _mm512_div_ps(negated, den16));
  }
  squared_distances_tail(a, b, apart, arg, end, n);
  range_arguments_tail(arg, den, end, n);
}
QUIB_TARGET_AVX2 std::size_t weighted_sums_wide(const float* const* tap_range, const float* const* tap_pixels,
                                                const float* spatial, int taps, std::size_t apart,
                                                const Rgbf* row, Rgbf* o, std::size_t n) {
  return weighted_sums<Vec8>(tap_range, tap_pixels, spatial, taps, apart, row, o, 0, n);
}
__attribute__((target("avx512f"))) std::size_t weighted_sums_widest(const float* const* tap_range,
                                                                    const float* const* tap_pixels,
                                                                    const float* spatial, int taps,
                                                                    std::size_t apart, const Rgbf* row, Rgbf* o,
                                                                    std::size_t n) {
  return weighted_sums<Vec16>(tap_range, tap_pixels, spatial, taps, apart, row, o, 0, n);
}
#endif

// −(d·d) / den with d = rgb_distance(a[i], b[i]) into arg[i] for i in [0, n).
void range_arguments_row(Width width, const float* a, const float* b, std::size_t apart, float den, float* arg,
                         std::size_t n) {
#if QUIB_HAVE_AVX2_PATHS
  if (width == Width::Sixteen) return range_arguments_widest(a, b, apart, den, arg, n);
  if (width == Width::Eight) return range_arguments_wide(a, b, apart, den, arg, n);
#endif
  squared_distances_tail(a, b, apart, arg, 0, n);
  range_arguments_tail(arg, den, 0, n);
}

void weighted_sums_row(Width width, const float* const* tap_range, const float* const* tap_pixels,
                       const float* spatial, int taps, std::size_t apart, const Rgbf* row, Rgbf* o, std::size_t n) {
  std::size_t x = 0;
#if QUIB_HAVE_AVX2_PATHS
  if (width == Width::Sixteen) x = weighted_sums_widest(tap_range, tap_pixels, spatial, taps, apart, row, o, n);
  if (width == Width::Eight) x = weighted_sums_wide(tap_range, tap_pixels, spatial, taps, apart, row, o, n);
#endif
  weighted_sums_tail(tap_range, tap_pixels, spatial, taps, apart, row, o, x, n);
}

}  // namespace

void blur_pixels_bilateral_into(const PixelBuffer& pixels, PixelBuffer& out, int w, int h, int radius,
                                 float strength) {
  assert(&out != &pixels && "every output pixel reads a window of the input");
  const int r = std::clamp(radius, 1, 3);
  const float sigma_s = static_cast<float>(r);
  const float sigma_r = std::max(strength * 0.22f + 0.08f, 0.01f);
  const float spatial_den = 2.0f * (sigma_s * sigma_s);
  const float range_den = 2.0f * (sigma_r * sigma_r);
  const int side = 2 * r + 1;
  const int taps = side * side;
  // The spatial factor depends only on the offset.
  std::array<float, 49> spatial{};
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      spatial[static_cast<std::size_t>((dy + r) * side + (dx + r))] =
          std::exp(-static_cast<float>(dx * dx + dy * dy) / spatial_den);
    }
  }
  // The range factor of a pair is symmetric (the colour differences only change sign), so it is
  // computed once per pair: for the offsets that point forward (down, or right on the same row),
  // stored at the first pixel of the pair. A backward tap of pixel (x, y) reads the forward factor
  // of its partner (x + dx, y + dy). Partners outside the image are pixels of a virtual border r
  // wide whose colours are those of the clamped coordinates, so the same pairs appear as in the
  // clamped window: the forward factors are kept for that border too.
  struct Offset {
    int dx, dy;
  };
  std::vector<Offset> forward;
  std::array<int, 49> forward_index{};
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (dy > 0 || (dy == 0 && dx > 0)) {
        forward_index[static_cast<std::size_t>((dy + r) * side + (dx + r))] = static_cast<int>(forward.size());
        forward.push_back({dx, dy});
      }
    }
  }
  const std::size_t uw = static_cast<std::size_t>(w);
  const std::size_t ur = static_cast<std::size_t>(r);
  // A factor row spans the virtual border: columns −r .. w + r − 1. Its pairs reach r further, so
  // the colour rows are padded by 2r on each side.
  const std::size_t factor_w = uw + 2 * ur;
  const std::size_t apart = uw + 4 * ur;
  const std::size_t per_row = forward.size() * factor_w;
  const Width width = lanes::usable_width();
  out.resize(pixels.size());  // every pixel is written below, so leftover contents do not matter
  for_each_band(h, 4, [&](int y0, int y1) {
    // The window's rows as separate r, g, b arrays with replicated pixels in the padding, so the
    // loops read neighbours at plain offsets. Rows y − r .. y + r are consecutive, so each gets its
    // own slot by row % (2r + 1).
    std::vector<float> planes(static_cast<std::size_t>(side) * 3 * apart);
    std::vector<int> slot_row(static_cast<std::size_t>(side), -1);
    auto planar = [&](int y) {
      const std::size_t slot = static_cast<std::size_t>(y % side);
      float* base = &planes[slot * 3 * apart];
      if (slot_row[slot] != y) {
        slot_row[slot] = y;
        const Rgbf* src = &pixels[static_cast<std::size_t>(y) * uw];
        for (std::size_t j = 0; j < apart; ++j) {
          const Rgbf& p = src[clamp_coord(static_cast<int>(j) - 2 * r, w)];
          base[j] = p.r;
          base[apart + j] = p.g;
          base[2 * apart + j] = p.b;
        }
      }
      return base + 2 * ur;  // column 0
    };
    std::vector<float> arg(factor_w);
    // Forward factors of the rows y − r .. y (virtual rows above the image too), each at column
    // −r of its row.
    std::vector<float> ring(static_cast<std::size_t>(r + 1) * per_row);
    auto row_factors = [&](int y) { return &ring[static_cast<std::size_t>((y + r) % (r + 1)) * per_row]; };
    auto fill = [&](int y) {
      float* f = row_factors(y);
      const float* a = planar(clamp_coord(y, h)) - ur;
      for (const Offset& o : forward) {
        const float* b = planar(clamp_coord(y + o.dy, h)) - ur + o.dx;
        range_arguments_row(width, a, b, apart, range_den, arg.data(), factor_w);
        // Equal colours (flat areas) give exp(-0) = 1 like any other argument.
        exp_floats(arg.data(), f, factor_w);
        f += factor_w;
      }
    };
    for (int y = y0 - r; y < y0; ++y) fill(y);
    const std::vector<float> ones(uw, 1.0f);  // exp(-0) of the centre tap
    std::vector<const float*> tap_range(static_cast<std::size_t>(taps));
    std::vector<const float*> tap_pixels(static_cast<std::size_t>(taps));
    for (int y = y0; y < y1; ++y) {
      fill(y);
      for (int dy = -r; dy <= r; ++dy) {
        const float* n = planar(clamp_coord(y + dy, h));
        for (int dx = -r; dx <= r; ++dx) {
          const std::size_t tap = static_cast<std::size_t>((dy + r) * side + (dx + r));
          tap_pixels[tap] = n + dx;
          if (dx == 0 && dy == 0) {
            tap_range[tap] = ones.data();
          } else if (dy > 0 || (dy == 0 && dx > 0)) {
            tap_range[tap] = row_factors(y) + static_cast<std::size_t>(forward_index[tap]) * factor_w + ur;
          } else {
            // The partner's factor for the opposite offset, from the partner's row and column.
            const std::size_t mirrored = static_cast<std::size_t>((-dy + r) * side + (-dx + r));
            tap_range[tap] = row_factors(y + dy) + static_cast<std::size_t>(forward_index[mirrored]) * factor_w +
                             static_cast<std::size_t>(r + dx);
          }
        }
      }
      weighted_sums_row(width, tap_range.data(), tap_pixels.data(), spatial.data(), taps, apart,
                        &pixels[static_cast<std::size_t>(y) * uw], &out[static_cast<std::size_t>(y) * uw], uw);
    }
  });
}

PixelBuffer blur_pixels_bilateral(const PixelBuffer& pixels, int w, int h, int radius, float strength) {
  PixelBuffer out;
  blur_pixels_bilateral_into(pixels, out, w, h, radius, strength);
  return out;
}

}  // namespace quib
