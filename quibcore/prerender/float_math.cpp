#include "quibcore/prerender/float_math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "quibcore/prerender/cpu_dispatch.h"

#if QUIB_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace quib {
namespace {

std::atomic<bool> widest_allowed{true};

#if QUIB_HAVE_AVX2_PATHS

// 2^(k/32) · 2^(r/32): the table holds 2^(i/32) with i << 47 taken off its bit pattern, so adding
// k << 47 scales it by 2^(k/32) in one integer step.
constexpr std::uint64_t EXP2_TABLE[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// The common end of both functions: 2^(k/32) (k from the low bits of ki) times the polynomial
// c2·r + 1 + (c0·r + c1)·r², rounded to float.
__attribute__((target("avx2,fma"))) inline __m128 scale_by_table(__m256d r, __m256i ki, double c0, double c1,
                                                                 double c2) {
  const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
  const __m256i t = _mm256_add_epi64(
      _mm256_i64gather_epi64(reinterpret_cast<const long long*>(EXP2_TABLE), index, 8), _mm256_slli_epi64(ki, 47));
  const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(c0), _mm256_set1_pd(c1));
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(c2), _mm256_set1_pd(1.0));
  y = _mm256_fmadd_pd(z, r2, y);
  return _mm256_cvtpd_ps(_mm256_mul_pd(y, _mm256_castsi256_pd(t)));
}

// exp(x) = 2^(k/32) · 2^(r/32) with k = round(x·32/ln 2); for |x| < 88.
__attribute__((target("avx2,fma"))) inline __m128 exp4(__m128 x) {
  const __m256d xd = _mm256_cvtps_pd(x);
  const __m256d inv = _mm256_set1_pd(0x1.71547652b82fep+5);
  const __m256d shift = _mm256_set1_pd(0x1.8p+52);
  __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  const __m256d r = _mm256_fmsub_pd(inv, xd, kd);
  return scale_by_table(r, ki, 0x1.c6af84b912394p-20, 0x1.ebfce50fac4f3p-13, 0x1.62e42ff0c52d6p-6);
}

// log2 by sixteen subintervals of [0x3f330000, 0x3fb30000) in bit patterns: 1/c and log2(c) of each.
constexpr double LOG2_TABLE[16][2] = {
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2}, {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010b0p+0, -0x1.7418b0a1fb77bp-2}, {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2}, {0x1.25e227b0b8ea0p+0, -0x1.97c1d1b3b7af0p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3}, {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5}, {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},  {0x1.ca4b31f026aa0p-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},  {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2},
};

// The two columns of LOG2_TABLE as separate arrays, for lookups by register permutes.
struct Log2Columns {
  double invc[16], logc[16];
};
constexpr Log2Columns log2_columns() {
  Log2Columns c{};
  for (int i = 0; i < 16; ++i) {
    c.invc[i] = LOG2_TABLE[i][0];
    c.logc[i] = LOG2_TABLE[i][1];
  }
  return c;
}
constexpr Log2Columns LOG2_COLUMNS = log2_columns();
constexpr const double* LOG2_INVC = LOG2_COLUMNS.invc;
constexpr const double* LOG2_LOGC = LOG2_COLUMNS.logc;

// pow(x, y) = 2^(y·log2 x) for positive normal x; `fits` gets the lanes whose y·log2 x stays in the
// range the plain steps cover (the library takes its overflow and underflow paths elsewhere).
__attribute__((target("avx2,fma"))) inline __m128 pow4(__m128 x, __m256d y, int& fits) {
  const __m128i ix = _mm_castps_si128(x);
  const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
  const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
  const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u)));
  const __m128 z_single = _mm_castsi128_ps(_mm_sub_epi32(ix, top));
  const __m256d k = _mm256_cvtepi32_pd(_mm_srai_epi32(top, 23));
  const double* table = &LOG2_TABLE[0][0];
  const __m128i at = _mm_slli_epi32(i, 1);
  // The masked gathers start from a defined register, which the plain ones leave to the compiler.
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, at, all, 8);
  const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table + 1, at, all, 8);
  const __m256d r = _mm256_fmadd_pd(_mm256_cvtps_pd(z_single), invc, _mm256_set1_pd(-1.0));
  const __m256d y0 = _mm256_add_pd(k, logc);
  const __m256d p = _mm256_fmadd_pd(r, _mm256_set1_pd(0x1.27616c9496e0bp-2), _mm256_set1_pd(-0x1.71969a075c67ap-2));
  const __m256d q2 = _mm256_fmadd_pd(r, _mm256_set1_pd(0x1.ec70a6ca7baddp-2), _mm256_set1_pd(-0x1.7154748bef6c8p-1));
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d q = _mm256_fmadd_pd(r, _mm256_set1_pd(0x1.71547652ab82bp+0), y0);
  const __m256d r4 = _mm256_mul_pd(r2, r2);
  q = _mm256_fmadd_pd(r2, q2, q);
  const __m256d logx = _mm256_fmadd_pd(p, r4, q);
  const __m256d ylogx = _mm256_mul_pd(y, logx);
  // The library's range test: bits 47..62 of y·log2 x below those of 126.
  const __m256i high = _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(ylogx), 47), _mm256_set1_epi64x(0xffff));
  fits = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(0x80bf), high)));
  const __m256d shift = _mm256_set1_pd(0x1.8p+47);
  __m256d kd = _mm256_add_pd(ylogx, shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  return scale_by_table(_mm256_sub_pd(ylogx, kd), ki, 0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3,
                        0x1.62e42ff0c52d6p-1);
}

QUIB_AVX512_INTRINSICS_BEGIN

// EXP2_TABLE[k & 31] for eight 64-bit lanes, by register permutes (the table is four registers)
// rather than a gather from memory, which costs several times as much.
__attribute__((target("avx512f"))) inline __m512i exp2_table_entries(__m512i k) {
  const __m512i t0 = _mm512_loadu_si512(EXP2_TABLE);
  const __m512i t1 = _mm512_loadu_si512(EXP2_TABLE + 8);
  const __m512i t2 = _mm512_loadu_si512(EXP2_TABLE + 16);
  const __m512i t3 = _mm512_loadu_si512(EXP2_TABLE + 24);
  const __m512i low = _mm512_permutex2var_epi64(t0, k, t1);   // index bits 0..3
  const __m512i high = _mm512_permutex2var_epi64(t2, k, t3);
  return _mm512_mask_blend_epi64(_mm512_test_epi64_mask(k, _mm512_set1_epi64(16)), low, high);
}

// The same steps as exp4 on sixteen lanes, as two halves of eight doubles.
__attribute__((target("avx512f,avx512dq"))) inline __m512d exp8_before_rounding(__m256 x) {
  const __m512d xd = _mm512_cvtps_pd(x);
  const __m512d inv = _mm512_set1_pd(0x1.71547652b82fep+5);
  const __m512d shift = _mm512_set1_pd(0x1.8p+52);
  __m512d kd = _mm512_fmadd_pd(inv, xd, shift);
  const __m512i ki = _mm512_castpd_si512(kd);
  kd = _mm512_sub_pd(kd, shift);
  const __m512d r = _mm512_fmsub_pd(inv, xd, kd);
  const __m512i t = _mm512_add_epi64(exp2_table_entries(ki), _mm512_slli_epi64(ki, 47));
  const __m512d z = _mm512_fmadd_pd(r, _mm512_set1_pd(0x1.c6af84b912394p-20), _mm512_set1_pd(0x1.ebfce50fac4f3p-13));
  const __m512d r2 = _mm512_mul_pd(r, r);
  __m512d y = _mm512_fmadd_pd(r, _mm512_set1_pd(0x1.62e42ff0c52d6p-6), _mm512_set1_pd(1.0));
  y = _mm512_fmadd_pd(z, r2, y);
  return _mm512_mul_pd(y, _mm512_castsi512_pd(t));
}

__attribute__((target("avx2,fma"))) void exp_floats_wide(const float* in, float* out, std::size_t n);

__attribute__((target("avx512f,avx512dq"))) void exp_floats_widest(const float* in, float* out, std::size_t n) {
  const __m512 limit = _mm512_set1_ps(88.0f);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512 x = _mm512_loadu_ps(in + i);
    // A group with a large, infinite or NaN argument goes to the narrower form, which hands those
    // to the library.
    if (_mm512_cmp_ps_mask(_mm512_abs_ps(x), limit, _CMP_LT_OQ) != 0xFFFF) {
      exp_floats_wide(in + i, out + i, 16);
      continue;
    }
    const __m256 lo = _mm512_cvtpd_ps(exp8_before_rounding(_mm512_castps512_ps256(x)));
    const __m256 hi = _mm512_cvtpd_ps(exp8_before_rounding(_mm512_extractf32x8_ps(x, 1)));
    _mm512_storeu_ps(out + i, _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1));
  }
  exp_floats_wide(in + i, out + i, n - i);
}

// pow4's steps on eight lanes in one register of doubles; the eight floats are rounded at the end.
__attribute__((target("avx512f,avx512dq"))) inline __m256 pow8(__m256 x, __m512d y, __mmask8& fits) {
  const __m256i ix = _mm256_castps_si256(x);
  const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x3f330000));
  const __m256i i = _mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15));
  const __m256i top = _mm256_and_si256(tmp, _mm256_set1_epi32(static_cast<int>(0xff800000u)));
  const __m256 z_single = _mm256_castsi256_ps(_mm256_sub_epi32(ix, top));
  const __m512d k = _mm512_cvtepi32_pd(_mm256_srai_epi32(top, 23));
  const __m512i i64 = _mm512_cvtepu32_epi64(i);
  const __m512d invc = _mm512_permutex2var_pd(_mm512_loadu_pd(LOG2_INVC), i64, _mm512_loadu_pd(LOG2_INVC + 8));
  const __m512d logc = _mm512_permutex2var_pd(_mm512_loadu_pd(LOG2_LOGC), i64, _mm512_loadu_pd(LOG2_LOGC + 8));
  const __m512d r = _mm512_fmadd_pd(_mm512_cvtps_pd(z_single), invc, _mm512_set1_pd(-1.0));
  const __m512d y0 = _mm512_add_pd(k, logc);
  const __m512d p = _mm512_fmadd_pd(r, _mm512_set1_pd(0x1.27616c9496e0bp-2), _mm512_set1_pd(-0x1.71969a075c67ap-2));
  const __m512d q2 = _mm512_fmadd_pd(r, _mm512_set1_pd(0x1.ec70a6ca7baddp-2), _mm512_set1_pd(-0x1.7154748bef6c8p-1));
  const __m512d r2 = _mm512_mul_pd(r, r);
  __m512d q = _mm512_fmadd_pd(r, _mm512_set1_pd(0x1.71547652ab82bp+0), y0);
  const __m512d r4 = _mm512_mul_pd(r2, r2);
  q = _mm512_fmadd_pd(r2, q2, q);
  const __m512d logx = _mm512_fmadd_pd(p, r4, q);
  const __m512d ylogx = _mm512_mul_pd(y, logx);
  const __m512i high = _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(ylogx), 47), _mm512_set1_epi64(0xffff));
  fits = _mm512_cmpgt_epi64_mask(_mm512_set1_epi64(0x80bf), high);
  const __m512d shift = _mm512_set1_pd(0x1.8p+47);
  __m512d kd = _mm512_add_pd(ylogx, shift);
  const __m512i ki = _mm512_castpd_si512(kd);
  kd = _mm512_sub_pd(kd, shift);
  const __m512d rr = _mm512_sub_pd(ylogx, kd);
  const __m512i t = _mm512_add_epi64(exp2_table_entries(ki), _mm512_slli_epi64(ki, 47));
  const __m512d zz = _mm512_fmadd_pd(rr, _mm512_set1_pd(0x1.c6af84b912394p-5), _mm512_set1_pd(0x1.ebfce50fac4f3p-3));
  const __m512d rr2 = _mm512_mul_pd(rr, rr);
  __m512d e = _mm512_fmadd_pd(rr, _mm512_set1_pd(0x1.62e42ff0c52d6p-1), _mm512_set1_pd(1.0));
  e = _mm512_fmadd_pd(zz, rr2, e);
  return _mm512_cvtpd_ps(_mm512_mul_pd(e, _mm512_castsi512_pd(t)));
}

__attribute__((target("avx2,fma"))) void pow_floats_wide(const float* in, float* out, std::size_t n, float y,
                                                         bool only_positive);

// pow_floats_wide sixteen lanes at a time; a group with a lane the plain steps do not cover (a base
// that is not a positive normal number, or a result outside their range) goes to the narrower form.
__attribute__((target("avx512f,avx512dq"))) void pow_floats_widest(const float* in, float* out, std::size_t n,
                                                                   float y, bool only_positive) {
  std::uint32_t iy;
  std::memcpy(&iy, &y, sizeof iy);
  if (2 * iy - 1 > 0xfefffffeu) {
    pow_floats_wide(in, out, n, y, only_positive);
    return;
  }
  const __m512d yd = _mm512_set1_pd(static_cast<double>(y));
  const __m512 ones = _mm512_set1_ps(1.0f);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512 in16 = _mm512_loadu_ps(in + i);
    const __mmask16 wanted = only_positive ? _mm512_cmp_ps_mask(in16, _mm512_setzero_ps(), _CMP_GT_OQ) : 0xFFFF;
    if (wanted == 0) {
      _mm512_storeu_ps(out + i, in16);
      continue;
    }
    const __m512 x = _mm512_mask_blend_ps(wanted, ones, in16);
    const __m512i offset = _mm512_sub_epi32(_mm512_castps_si512(x), _mm512_set1_epi32(0x00800000));
    if (_mm512_cmplt_epu32_mask(offset, _mm512_set1_epi32(0x7f000000)) != 0xFFFF) {
      pow_floats_wide(in + i, out + i, 16, y, only_positive);
      continue;
    }
    __mmask8 fits_lo, fits_hi;
    const __m256 lo = pow8(_mm512_castps512_ps256(x), yd, fits_lo);
    const __m256 hi = pow8(_mm512_extractf32x8_ps(x, 1), yd, fits_hi);
    const __mmask16 fits = static_cast<__mmask16>(fits_lo | (fits_hi << 8));
    if ((fits & wanted) != wanted) {
      pow_floats_wide(in + i, out + i, 16, y, only_positive);
      continue;
    }
    const __m512 v = _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
    _mm512_storeu_ps(out + i, _mm512_mask_blend_ps(wanted, in16, v));
  }
  pow_floats_wide(in + i, out + i, n - i, y, only_positive);
}

QUIB_AVX512_INTRINSICS_END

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

// std::pow(in[i], y) into out[i]; with `only_positive`, values that are not above 0 are copied as
// they are instead, and groups of four without one are passed over.
__attribute__((target("avx2,fma"))) void pow_floats_wide(const float* in, float* out, std::size_t n, float y,
                                                         bool only_positive) {
  auto one = [&](std::size_t k) { out[k] = !only_positive || in[k] > 0.0f ? std::pow(in[k], y) : in[k]; };
  std::uint32_t iy;
  std::memcpy(&iy, &y, sizeof iy);
  // Zero, infinite and NaN exponents take the library's special paths.
  if (2 * iy - 1 > 0xfefffffeu) {
    for (std::size_t i = 0; i < n; ++i) one(i);
    return;
  }
  const __m256d yd = _mm256_set1_pd(static_cast<double>(y));
  const __m128 zero = _mm_setzero_ps();
  const __m128 ones = _mm_set1_ps(1.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 in4 = _mm_loadu_ps(in + i);
    const __m128 positive = only_positive ? _mm_cmpgt_ps(in4, zero) : _mm_castsi128_ps(_mm_set1_epi32(-1));
    const int wanted = _mm_movemask_ps(positive);
    if (wanted == 0) {
      _mm_storeu_ps(out + i, in4);
      continue;
    }
    // Lanes left as they are compute pow(1, y) on the side.
    const __m128 x = _mm_blendv_ps(ones, in4, positive);
    // Positive normal bases only: the pattern minus that of the smallest normal, unsigned, below
    // that of infinity minus it.
    const __m128i offset = _mm_sub_epi32(_mm_castps_si128(x), _mm_set1_epi32(0x00800000));
    const __m128i biased = _mm_xor_si128(offset, _mm_set1_epi32(static_cast<int>(0x80000000u)));
    const int normal = 0xF & ~_mm_movemask_ps(_mm_castsi128_ps(
                                 _mm_cmpgt_epi32(biased, _mm_set1_epi32(static_cast<int>(0xfeffffffu)))));
    int fits = 0;
    if (normal == 0xF) {
      const __m128 v = pow4(x, yd, fits);
      if ((fits & wanted) == wanted) {
        _mm_storeu_ps(out + i, _mm_blendv_ps(in4, v, positive));
        continue;
      }
    }
    for (std::size_t k = i; k < i + 4; ++k) one(k);
  }
  for (; i < n; ++i) one(i);
}

bool fma_paths_available() {
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}

bool widest_paths_available() {
  return fma_paths_available() && __builtin_cpu_supports("avx512f") != 0 &&
         __builtin_cpu_supports("avx512dq") != 0;
}

// Arguments for the checks below: every binade from 2^-24 to 64 on both signs, uneven mantissas.
void sample_arguments(float* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float scale = std::ldexp(1.0f, static_cast<int>(i % 31) - 24);
    const float v = scale * (1.0f + static_cast<float>((i * 2654435761u) % 8388608u) / 8388608.0f);
    in[i] = (i & 1) != 0 ? -v : v;
  }
}

// The vector forms are used only where the library itself takes its FMA paths (AVX2 and FMA), and
// only after they have given the library's results on a spread of arguments.
bool exp_form_matches(void (*form)(const float*, float*, std::size_t)) {
  constexpr std::size_t N = 4096;
  float in[N], got[N];
  sample_arguments(in, N);
  form(in, got, N);
  for (std::size_t i = 0; i < N; ++i) {
    if (got[i] != std::exp(in[i])) return false;
  }
  return true;
}

bool pow_form_matches(void (*form)(const float*, float*, std::size_t, float, bool)) {
  constexpr std::size_t N = 4096;
  float in[N], got[N];
  sample_arguments(in, N);
  for (float& v : in) v = std::fabs(v);
  for (const float y : {1.22f, 0.95f, 0.72f, 1.35f, 2.5f, 0.2f, -1.7f}) {
    form(in, got, N, y, false);
    for (std::size_t i = 0; i < N; ++i) {
      if (got[i] != std::pow(in[i], y)) return false;
    }
  }
  return true;
}

bool exp_form_usable() {
  static const bool matches = fma_paths_available() && exp_form_matches(exp_floats_wide);
  return matches && wide_vectors_enabled();
}

bool exp_widest_form_usable() {
  static const bool matches = widest_paths_available() && exp_form_matches(exp_floats_widest);
  return matches && exp_form_usable() && widest_vectors_enabled();
}

bool pow_form_usable() {
  static const bool matches = fma_paths_available() && pow_form_matches(pow_floats_wide);
  return matches && wide_vectors_enabled();
}

bool pow_widest_form_usable() {
  static const bool matches = widest_paths_available() && pow_form_matches(pow_floats_widest);
  return matches && pow_form_usable() && widest_vectors_enabled();
}

#endif

}  // namespace

bool widest_vectors_enabled() {
#if QUIB_HAVE_AVX2_PATHS
  static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
                          __builtin_cpu_supports("avx512vl") != 0;
  return has && wide_vectors_enabled() && widest_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void set_widest_vectors_allowed(bool allowed) {
  widest_allowed.store(allowed, std::memory_order_relaxed);
}

namespace {

// One exponent form alone, where the processor has it; false, writing nothing, elsewhere.
enum class ExpForm { Wide, Widest };

bool exp_form_alone(ExpForm form, const float* in, float* out, std::size_t n) {
#if QUIB_HAVE_AVX2_PATHS
  const bool available = form == ExpForm::Wide ? fma_paths_available() : widest_paths_available();
  if (available) (form == ExpForm::Wide ? exp_floats_wide : exp_floats_widest)(in, out, n);
  return available;
#else
  (void)form, (void)in, (void)out, (void)n;
  return false;
#endif
}

}  // namespace

bool exp_floats_vector_form(const float* in, float* out, std::size_t n) {
  return exp_form_alone(ExpForm::Wide, in, out, n);
}

bool exp_floats_widest_form(const float* in, float* out, std::size_t n) {
  return exp_form_alone(ExpForm::Widest, in, out, n);
}

bool pow_floats_vector_form(const float* in, float* out, std::size_t n, float y) {
#if QUIB_HAVE_AVX2_PATHS
  if (fma_paths_available()) {
    pow_floats_wide(in, out, n, y, false);
    return true;
  }
#endif
  (void)in, (void)out, (void)n, (void)y;
  return false;
}

bool pow_floats_widest_form(const float* in, float* out, std::size_t n, float y) {
#if QUIB_HAVE_AVX2_PATHS
  if (widest_paths_available()) {
    pow_floats_widest(in, out, n, y, false);
    return true;
  }
#endif
  (void)in, (void)out, (void)n, (void)y;
  return false;
}

void exp_floats(const float* in, float* out, std::size_t n) {
#if QUIB_HAVE_AVX2_PATHS
  if (exp_widest_form_usable()) {
    exp_floats_widest(in, out, n);
    return;
  }
  if (exp_form_usable()) {
    exp_floats_wide(in, out, n);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(in[i]);
}

void pow_floats(const float* in, float* out, std::size_t n, float y) {
#if QUIB_HAVE_AVX2_PATHS
  if (pow_widest_form_usable()) {
    pow_floats_widest(in, out, n, y, false);
    return;
  }
  if (pow_form_usable()) {
    pow_floats_wide(in, out, n, y, false);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::pow(in[i], y);
}

void pow_where_positive(float* v, std::size_t n, float y) {
#if QUIB_HAVE_AVX2_PATHS
  if (pow_widest_form_usable()) {
    pow_floats_widest(v, v, n, y, true);
    return;
  }
  if (pow_form_usable()) {
    pow_floats_wide(v, v, n, y, true);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (v[i] > 0.0f) v[i] = std::pow(v[i], y);
  }
}

}  // namespace quib
