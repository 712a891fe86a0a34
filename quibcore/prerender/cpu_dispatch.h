#pragma once
// Run-time choice of wider vector code. The wide paths use only IEEE add, subtract, multiply,
// divide, min and max lane by lane (never fused multiply-add), so they give exactly the floats of
// the baseline paths; the switch exists so tests can compare the two. The one exception is
// float_math, whose fused steps are the C library's own, so its results are the library's floats.

namespace quib {

// True when the processor has AVX2 and the wide paths are not switched off.
bool wide_vectors_enabled();
// Switches the wide paths off (false) or back on where the processor has them (true).
void set_wide_vectors_allowed(bool allowed);

}  // namespace quib

#if defined(__x86_64__) || defined(__i386__)
#define QUIB_HAVE_AVX2_PATHS 1
#define QUIB_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QUIB_HAVE_AVX2_PATHS 0
#define QUIB_TARGET_AVX2
#endif
