#pragma once
// std::exp(float) over whole arrays. Where the C library's own exp is the FMA form of its
// table-and-polynomial method, the same double-precision steps are taken four lanes at a time, so
// every result is the library's float; elsewhere, and for arguments outside |x| < 88, the library
// is called.

#include <cstddef>

namespace quib {

// out[i] = std::exp(in[i]) for i in [0, n); `out` may be `in`.
void exp_floats(const float* in, float* out, std::size_t n);

// The vector form alone, for tests: returns false, writing nothing, where the processor lacks it.
bool exp_floats_vector_form(const float* in, float* out, std::size_t n);

}  // namespace quib
