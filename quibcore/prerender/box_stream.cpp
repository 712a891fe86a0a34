#include "quibcore/prerender/box_stream.h"

#include <algorithm>
#include <cassert>

#include "quibcore/prerender/simd4.h"

#if QUIB_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace quib::box_stream {

using simd::load4;
using simd::store4;
using simd::transpose4;
using simd::Vec4;

// The running sums of the eight rows sit in the lanes of two vectors (rows 0..3 and 4..7, two
// chains that overlap); the samples of four columns at a time are read along the rows and turned
// into columns by a 4x4 transpose.
void rows8_range(const float* const rows[8], float* const out[8], int w, int r, int x0, int x1,
                 float sum[8]) {
  constexpr int G = 8;
  const float n = static_cast<float>(2 * r + 1);
  int x = x0;
  if (x == 0 && x1 > 0) {
    for (int g = 0; g < G; ++g) sum[g] = 0.0f;
    for (int k = -r; k <= r; ++k) {
      const std::size_t at = static_cast<std::size_t>(clamp_coord(k, w));
      for (int g = 0; g < G; ++g) sum[g] += rows[g][at];
    }
    for (int g = 0; g < G; ++g) out[g][0] = sum[g] / n;
    x = 1;
  }
  auto scalar_step = [&](int at) {
    const std::size_t enter = static_cast<std::size_t>(clamp_coord(at + r, w));
    const std::size_t leave = static_cast<std::size_t>(clamp_coord(at - r - 1, w));
    for (int g = 0; g < G; ++g) {
      sum[g] = (sum[g] + rows[g][enter]) - rows[g][leave];
      out[g][at - x0] = sum[g] / n;
    }
  };
  // Vector steps need every sample of the four columns inside the row on both sides.
  const int inner_begin = std::min(x1, r + 1);
  const int inner_end = std::min(x1, w - r);
  for (; x < inner_begin; ++x) scalar_step(x);
  if (x + 4 <= inner_end) {
    Vec4 s0 = {sum[0], sum[1], sum[2], sum[3]};
    Vec4 s1 = {sum[4], sum[5], sum[6], sum[7]};
    const Vec4 nv = {n, n, n, n};
    for (; x + 4 <= inner_end; x += 4) {
      const std::size_t enter = static_cast<std::size_t>(x + r);
      const std::size_t leave = static_cast<std::size_t>(x - r - 1);
      const std::size_t o = static_cast<std::size_t>(x - x0);
      auto advance = [&](Vec4& s, int g0) {
        Vec4 e0 = load4(rows[g0] + enter), e1 = load4(rows[g0 + 1] + enter), e2 = load4(rows[g0 + 2] + enter),
             e3 = load4(rows[g0 + 3] + enter);
        Vec4 l0 = load4(rows[g0] + leave), l1 = load4(rows[g0 + 1] + leave), l2 = load4(rows[g0 + 2] + leave),
             l3 = load4(rows[g0 + 3] + leave);
        transpose4(e0, e1, e2, e3);
        transpose4(l0, l1, l2, l3);
        s = (s + e0) - l0;
        Vec4 o0 = s;
        s = (s + e1) - l1;
        Vec4 o1 = s;
        s = (s + e2) - l2;
        Vec4 o2 = s;
        s = (s + e3) - l3;
        Vec4 o3 = s;
        transpose4(o0, o1, o2, o3);
        store4(out[g0] + o, o0 / nv);
        store4(out[g0 + 1] + o, o1 / nv);
        store4(out[g0 + 2] + o, o2 / nv);
        store4(out[g0 + 3] + o, o3 / nv);
      };
      advance(s0, 0);
      advance(s1, 4);
    }
    for (int g = 0; g < 4; ++g) {
      sum[g] = s0[g];
      sum[g + 4] = s1[g];
    }
  }
  for (; x < x1; ++x) scalar_step(x);
}

#if QUIB_HAVE_AVX2_PATHS
namespace {

// Rows a..d of four columns each, per 128-bit half, become columns: afterwards a holds column 0 of
// the four rows in each half, b column 1, and so on.
QUIB_TARGET_AVX2 inline void transpose_halves(__m256& a, __m256& b, __m256& c, __m256& d) {
  const __m256 t0 = _mm256_unpacklo_ps(a, b);
  const __m256 t1 = _mm256_unpackhi_ps(a, b);
  const __m256 t2 = _mm256_unpacklo_ps(c, d);
  const __m256 t3 = _mm256_unpackhi_ps(c, d);
  a = _mm256_shuffle_ps(t0, t2, 0x44);
  b = _mm256_shuffle_ps(t0, t2, 0xEE);
  c = _mm256_shuffle_ps(t1, t3, 0x44);
  d = _mm256_shuffle_ps(t1, t3, 0xEE);
}

QUIB_TARGET_AVX2 inline __m256 two_rows(const float* low, const float* high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// Columns [c, c + 4) of rows[0..8) as four vectors of eight floats at `to`, one per column, lane g
// holding row g.
QUIB_TARGET_AVX2 inline void columns_of_rows(const float* const rows[8], std::size_t c, float* to) {
  __m256 a = two_rows(rows[0] + c, rows[4] + c), b = two_rows(rows[1] + c, rows[5] + c),
         d = two_rows(rows[2] + c, rows[6] + c), e = two_rows(rows[3] + c, rows[7] + c);
  transpose_halves(a, b, d, e);
  _mm256_store_ps(to, a);
  _mm256_store_ps(to + 8, b);
  _mm256_store_ps(to + 16, d);
  _mm256_store_ps(to + 24, e);
}

QUIB_TARGET_AVX2 inline void split_rows(const __m256& v, float* low, float* high) {
  _mm_storeu_ps(low, _mm256_castps256_ps128(v));
  _mm_storeu_ps(high, _mm256_extractf128_ps(v, 1));
}

// The inverse: four column vectors at `from` (lane g = row g) to columns [c, c + 4) of out[0..8).
QUIB_TARGET_AVX2 inline void rows_of_columns(const float* from, float* const out[8], std::size_t c) {
  __m256 a = _mm256_load_ps(from), b = _mm256_load_ps(from + 8), d = _mm256_load_ps(from + 16),
         e = _mm256_load_ps(from + 24);
  transpose_halves(a, b, d, e);
  split_rows(a, out[0] + c, out[4] + c);
  split_rows(b, out[1] + c, out[5] + c);
  split_rows(d, out[2] + c, out[6] + c);
  split_rows(e, out[3] + c, out[7] + c);
}

}  // namespace

// Sixteen rows as two chains of eight, one row per lane. The samples a chunk of steps reads, from
// r + 1 columns before it to r columns after, are turned into column vectors once, so each step is
// an add and a subtract of whole vectors; the two chains hide each other's latency.
QUIB_TARGET_AVX2 void rows16_range_wide(const float* const rows[16], float* const out[16], int w, int r,
                                        int x0, int x1, float sum[16]) {
  assert(r <= WIDE_ROWS_MAX_RADIUS && "the column buffers hold the reach of this radius");
  constexpr int CHUNK = 128;
  constexpr int SPAN = CHUNK + 2 * WIDE_ROWS_MAX_RADIUS + 1;
  // Column j of a half's buffer is image column lo + j, as eight floats, one per row.
  alignas(32) float columns[2][SPAN * 8];
  alignas(32) float means[2][CHUNK * 8];
  // Steps before the first whole window and after the last go the scalar way.
  const int inner_begin = std::max(x0, std::min(x1, r + 1));
  const int inner_end = std::min(x1, w - r);
  for (int half = 0; half < 2; ++half)
    rows8_range(rows + 8 * half, out + 8 * half, w, r, x0, inner_begin, sum + 8 * half);
  int x = inner_begin;
  if (inner_end - x >= 8) {
    const __m256 nv = _mm256_set1_ps(static_cast<float>(2 * r + 1));
    __m256 s0 = _mm256_loadu_ps(sum), s1 = _mm256_loadu_ps(sum + 8);
    while (inner_end - x >= 8) {
      const int steps = std::min(CHUNK, (inner_end - x) / 8 * 8);
      const int lo = x - r - 1;
      const int span = steps + 2 * r + 1;
      for (int half = 0; half < 2; ++half) {
        // The last group of four may overlap the one before it, rewriting the same values.
        for (int j = 0;; j += 4) {
          const int at = std::min(j, span - 4);
          columns_of_rows(rows + 8 * half, static_cast<std::size_t>(lo + at), columns[half] + 8 * at);
          if (at + 4 >= span) break;
        }
      }
      const float* leave0 = columns[0];
      const float* leave1 = columns[1];
      const std::size_t enter = static_cast<std::size_t>(8 * (2 * r + 1));
      for (int c = 0; c < steps; ++c) {
        const std::size_t at = static_cast<std::size_t>(8 * c);
        s0 = _mm256_sub_ps(_mm256_add_ps(s0, _mm256_load_ps(leave0 + at + enter)),
                           _mm256_load_ps(leave0 + at));
        s1 = _mm256_sub_ps(_mm256_add_ps(s1, _mm256_load_ps(leave1 + at + enter)),
                           _mm256_load_ps(leave1 + at));
        _mm256_store_ps(means[0] + at, _mm256_div_ps(s0, nv));
        _mm256_store_ps(means[1] + at, _mm256_div_ps(s1, nv));
      }
      const std::size_t o = static_cast<std::size_t>(x - x0);
      for (int half = 0; half < 2; ++half) {
        for (int c = 0; c < steps; c += 4)
          rows_of_columns(means[half] + 8 * c, out + 8 * half, o + static_cast<std::size_t>(c));
      }
      x += steps;
    }
    _mm256_storeu_ps(sum, s0);
    _mm256_storeu_ps(sum + 8, s1);
  }
  if (x < x1) {
    const std::size_t shift = static_cast<std::size_t>(x - x0);
    float* tail[16];
    for (int g = 0; g < 16; ++g) tail[g] = out[g] + shift;
    for (int half = 0; half < 2; ++half)
      rows8_range(rows + 8 * half, tail + 8 * half, w, r, x, x1, sum + 8 * half);
  }
}
#else
void rows16_range_wide(const float* const rows[16], float* const out[16], int w, int r, int x0, int x1,
                       float sum[16]) {
  for (int half = 0; half < 2; ++half)
    rows8_range(rows + 8 * half, out + 8 * half, w, r, x0, x1, sum + 8 * half);
}
#endif

void row1_range(const float* row, float* out, int w, int r, int x0, int x1, float& sum) {
  const float n = static_cast<float>(2 * r + 1);
  int x = x0;
  if (x == 0 && x1 > 0) {
    sum = 0.0f;
    for (int k = -r; k <= r; ++k) sum += row[clamp_coord(k, w)];
    out[0] = sum / n;
    x = 1;
  }
  for (; x < x1; ++x) {
    sum = (sum + row[clamp_coord(x + r, w)]) - row[clamp_coord(x - r - 1, w)];
    out[x - x0] = sum / n;
  }
}

float max_of_span(const float* v, std::size_t n, float start) {
  // Four independent chains, so the comparisons do not wait on each other.
  Vec4 lanes[4];
  for (Vec4& l : lanes) l = Vec4{start, start, start, start};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    for (int c = 0; c < 4; ++c) {
      const Vec4 x = load4(v + i + static_cast<std::size_t>(4 * c));
      lanes[c] = x > lanes[c] ? x : lanes[c];
    }
  }
  for (; i + 4 <= n; i += 4) {
    const Vec4 x = load4(v + i);
    lanes[0] = x > lanes[0] ? x : lanes[0];
  }
  float m = start;
  for (; i < n; ++i) m = v[i] > m ? v[i] : m;
  for (const Vec4& l : lanes) {
    for (int k = 0; k < 4; ++k) m = l[k] > m ? l[k] : m;
  }
  return m;
}

}  // namespace quib::box_stream
