#pragma once
// Four floats as one vector register (SSE on x86-64, NEON on ARM) through the compiler's vector
// extension. Arithmetic, comparisons and selects are element-wise IEEE operations, so a loop written
// with them gives exactly the results of its scalar form.

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace quib::simd {

using Vec4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
  Vec4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, Vec4 v) {
  std::memcpy(p, &v, sizeof v);
}

// Lanes I, J, K, L of the eight lanes a[0..3], b[0..3] (GCC and clang spell the builtin differently).
template <int I, int J, int K, int L>
inline Vec4 shuffle4(Vec4 a, Vec4 b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, I, J, K, L);
#else
  return __builtin_shuffle(a, b, Mask4{I, J, K, L});
#endif
}

// Rows a..d become columns: a[j], b[j], c[j], d[j] end up in the j-th vector.
inline void transpose4(Vec4& a, Vec4& b, Vec4& c, Vec4& d) {
  const Vec4 t0 = shuffle4<0, 4, 1, 5>(a, b);
  const Vec4 t1 = shuffle4<2, 6, 3, 7>(a, b);
  const Vec4 t2 = shuffle4<0, 4, 1, 5>(c, d);
  const Vec4 t3 = shuffle4<2, 6, 3, 7>(c, d);
  a = shuffle4<0, 1, 4, 5>(t0, t2);
  b = shuffle4<2, 3, 6, 7>(t0, t2);
  c = shuffle4<0, 1, 4, 5>(t1, t3);
  d = shuffle4<2, 3, 6, 7>(t1, t3);
}

// std::min and std::max lane by lane, with their exact choice on ties and NaN.
inline Vec4 min4(Vec4 a, Vec4 b) {
  return b < a ? b : a;
}
inline Vec4 max4(Vec4 a, Vec4 b) {
  return a < b ? b : a;
}

// std::sqrt lane by lane (correctly rounded, as the scalar root).
inline Vec4 sqrt4(Vec4 v) {
#if defined(__SSE__)
  return reinterpret_cast<Vec4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  return Vec4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// clamp01 lane by lane: NaN goes to 0, as in the scalar form.
inline Vec4 clamp01_4(Vec4 v) {
  const Vec4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const Vec4 lo = v > zero ? v : zero;
  return lo < one ? lo : one;
}

// round_half_away for lanes in [0, 2^23): the truncation plus one where the fraction, which is
// exact there, reaches one half.
inline Int4 round_non_negative4(Vec4 v) {
  const Int4 t = __builtin_convertvector(v, Int4);
  const Vec4 half = {0.5f, 0.5f, 0.5f, 0.5f};
  // A true comparison is -1 in every bit, so subtracting it adds one.
  return t - (v - __builtin_convertvector(t, Vec4) >= half);
}

}  // namespace quib::simd
