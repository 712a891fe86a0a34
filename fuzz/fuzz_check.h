#pragma once
// The checks a fuzz target makes on what a reader returned. A failed check aborts, so both
// libFuzzer and the corpus replay report it as a crash on the input that caused it.

#include <cstdio>
#include <cstdlib>

#define QUIB_FUZZ_REQUIRE(condition, what)                                                    \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, (what)); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (false)
