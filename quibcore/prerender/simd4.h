#pragma once
// Four floats as one vector register (SSE on x86-64, NEON on ARM) through the compiler's vector
// extension. Arithmetic, comparisons and selects are element-wise IEEE operations, so a loop written
// with them gives exactly the results of its scalar form.

#include <cstring>

namespace quib::simd {

using Vec4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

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

}  // namespace quib::simd
