#include "quibcore/prerender/float_exp.h"

#include <cmath>
#include <cstdint>

#include "quibcore/prerender/cpu_dispatch.h"

#if QUIB_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace quib {
namespace {

#if QUIB_HAVE_AVX2_PATHS

// exp(x) = 2^(k/32) · 2^(r/32) with k = round(x·32/ln 2): the table holds 2^(i/32) with i << 47
// taken off its bit pattern, so adding k << 47 scales it by 2^(k/32) in one integer step.
constexpr double INV_LN2_32 = 0x1.71547652b82fep+5;
constexpr double SHIFT = 0x1.8p+52;
constexpr double C0 = 0x1.c6af84b912394p-20;
constexpr double C1 = 0x1.ebfce50fac4f3p-13;
constexpr double C2 = 0x1.62e42ff0c52d6p-6;
constexpr std::uint64_t TABLE[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// Four lanes of the library's steps, fused multiply-adds where it has them.
__attribute__((target("avx2,fma"))) inline __m128 exp4(__m128 x) {
  const __m256d xd = _mm256_cvtps_pd(x);
  const __m256d inv = _mm256_set1_pd(INV_LN2_32);
  const __m256d shift = _mm256_set1_pd(SHIFT);
  __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  const __m256d r = _mm256_fmsub_pd(inv, xd, kd);
  const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
  const __m256i t = _mm256_add_epi64(
      _mm256_i64gather_epi64(reinterpret_cast<const long long*>(TABLE), index, 8), _mm256_slli_epi64(ki, 47));
  const __m256d s = _mm256_castsi256_pd(t);
  const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(C0), _mm256_set1_pd(C1));
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(C2), _mm256_set1_pd(1.0));
  y = _mm256_fmadd_pd(z, r2, y);
  y = _mm256_mul_pd(y, s);
  return _mm256_cvtpd_ps(y);
}

__attribute__((target("avx2,fma"))) void exp_floats_wide(const float* in, float* out, std::size_t n) {
  const __m128 limit = _mm_set1_ps(88.0f);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(in + i);
    // Large, infinite and NaN arguments take the library's own special paths.
    const int inside = _mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(x, magnitude), limit));
    if (inside == 0xF) {
      _mm_storeu_ps(out + i, exp4(x));
    } else {
      for (std::size_t k = i; k < i + 4; ++k) out[k] = std::exp(in[k]);
    }
  }
  for (; i < n; ++i) out[i] = std::exp(in[i]);
}

// The vector form is used only where the library itself takes its FMA path (AVX2 and FMA), and only
// after it has given the library's results on a spread of arguments.
bool vector_form_matches() {
  if (__builtin_cpu_supports("avx2") == 0 || __builtin_cpu_supports("fma") == 0) return false;
  constexpr std::size_t N = 4096;
  float in[N], got[N];
  for (std::size_t i = 0; i < N; ++i) {
    // Every binade from 2^-24 to 64 on both signs, with uneven mantissas.
    const float scale = std::ldexp(1.0f, static_cast<int>(i % 31) - 24);
    const float v = scale * (1.0f + static_cast<float>((i * 2654435761u) % 8388608u) / 8388608.0f);
    in[i] = (i & 1) != 0 ? -v : v;
  }
  exp_floats_wide(in, got, N);
  for (std::size_t i = 0; i < N; ++i) {
    if (got[i] != std::exp(in[i])) return false;
  }
  return true;
}

#endif

}  // namespace

bool exp_floats_vector_form(const float* in, float* out, std::size_t n) {
#if QUIB_HAVE_AVX2_PATHS
  if (__builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0) {
    exp_floats_wide(in, out, n);
    return true;
  }
#endif
  (void)in, (void)out, (void)n;
  return false;
}

void exp_floats(const float* in, float* out, std::size_t n) {
#if QUIB_HAVE_AVX2_PATHS
  static const bool matches = vector_form_matches();
  if (matches && wide_vectors_enabled()) {
    exp_floats_wide(in, out, n);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(in[i]);
}

}  // namespace quib
