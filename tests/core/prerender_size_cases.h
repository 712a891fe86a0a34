#pragma once
// Parameterised pre-render tests over image sizes, thread counts and vector paths.

#include <gtest/gtest.h>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/row_bands.h"

namespace quib::test {

// An image size with the thread count and vector paths to run it under.
struct SizeCase {
  int w, h, workers;
  bool wide_vectors = true;
};

// Runs each test under its case's thread count and vector paths, restoring the defaults after.
class SizeCaseTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    set_prerender_worker_count(GetParam().workers);
    set_wide_vectors_allowed(GetParam().wide_vectors);
  }
  void TearDown() override {
    set_prerender_worker_count(0);
    set_wide_vectors_allowed(true);
  }
};

}  // namespace quib::test
