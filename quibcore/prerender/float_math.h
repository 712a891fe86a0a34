#pragma once
// std::exp(float) and std::pow(float, float) over whole arrays. Where the C library's own functions
// are the FMA forms of its table-and-polynomial methods, the same double-precision steps are taken
// four lanes at a time, so every result is the library's float; elsewhere, and for the arguments
// its special paths handle, the library is called.

#include <cstddef>

namespace quib {

// out[i] = std::exp(in[i]) for i in [0, n); `out` may be `in`.
void exp_floats(const float* in, float* out, std::size_t n);
// out[i] = std::pow(in[i], y) for i in [0, n); `out` may be `in`.
void pow_floats(const float* in, float* out, std::size_t n, float y);

// v[i] = std::pow(v[i], y) where v[i] > 0; other values stay. For maps where few values need it.
void pow_where_positive(float* v, std::size_t n, float y);

// The vector forms alone, for tests: they return false, writing nothing, where the processor lacks
// them.
bool exp_floats_vector_form(const float* in, float* out, std::size_t n);
bool exp_floats_widest_form(const float* in, float* out, std::size_t n);
bool pow_floats_vector_form(const float* in, float* out, std::size_t n, float y);
bool pow_floats_widest_form(const float* in, float* out, std::size_t n, float y);

// AVX-512 paths (sixteen lanes): true where the processor has them, the wide paths are enabled and
// tests have not switched them off. Like the wide paths, they give exactly the baseline floats.
bool widest_vectors_enabled();
void set_widest_vectors_allowed(bool allowed);

}  // namespace quib

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register, which its
// flow analysis reports as possibly uninitialised: code using them goes between these two.
#if defined(__GNUC__) && !defined(__clang__)
#define QUIB_AVX512_INTRINSICS_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define QUIB_AVX512_INTRINSICS_END _Pragma("GCC diagnostic pop")
#else
#define QUIB_AVX512_INTRINSICS_BEGIN
#define QUIB_AVX512_INTRINSICS_END
#endif
