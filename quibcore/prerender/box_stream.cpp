#include "quibcore/prerender/box_stream.h"

#include "quibcore/prerender/simd4.h"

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
