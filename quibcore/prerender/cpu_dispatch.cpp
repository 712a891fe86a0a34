/*
 * Decides whether wide vector code may run. A process-wide relaxed atomic switch is combined with
 * a one-time AVX2 check, which is always false off x86.
 */
#include "quibcore/prerender/cpu_dispatch.h"

#include <atomic>

namespace quib {
namespace {

std::atomic<bool> allowed{true};

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
#else
  return false;
#endif
}

}  // namespace

bool wide_vectors_enabled() {
  return allowed.load(std::memory_order_relaxed) && cpu_has_avx2();
}

void set_wide_vectors_allowed(bool allow) {
  allowed.store(allow, std::memory_order_relaxed);
}

}  // namespace quib
