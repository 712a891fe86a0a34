// Working planes kept from one outline to the next: a plane comes back to the next call of its
// size, and what an earlier call left in it never shows in a result.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "prerender_images.h"
#include "prerender_size_cases.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/preprocess.h"
#include "quibcore/util/image_memory.h"

namespace quib {
namespace {

using box_stream::ReusedPlane;

TEST(ReusedPlanes, ComeBackOnlyForTheirOwnSize) {
  if (!kImageBlocksMapped) GTEST_SKIP() << "the sanitizer builds keep no planes";
  box_stream::release_reused_planes();
  float* first = nullptr;
  {
    const ReusedPlane plane(1000);
    first = plane.get();
  }
  {
    // The kept plane is still allocated, so a plane of another size cannot share its address.
    const ReusedPlane other(999);
    EXPECT_NE(other.get(), first);
  }
  const ReusedPlane again(1000);
  EXPECT_EQ(again.get(), first);
  box_stream::release_reused_planes();
}

TEST(ReusedPlanes, AReturnedPlaneReplacesOneOfAnotherSize) {
  if (!kImageBlocksMapped) GTEST_SKIP() << "the sanitizer builds keep no planes";
  box_stream::release_reused_planes();
  float* a[2] = {};
  float* b = nullptr;
  {
    const ReusedPlane a0(500), a1(500);
    a[0] = a0.get();
    a[1] = a1.get();
  }
  {
    const ReusedPlane b0(700);
    b = b0.get();
  }
  // The store holds one plane of each size now.
  const ReusedPlane b_again(700);
  EXPECT_EQ(b_again.get(), b);
  const ReusedPlane a_again(500);
  EXPECT_TRUE(a_again.get() == a[0] || a_again.get() == a[1]);
  box_stream::release_reused_planes();
}

TEST(ReusedPlanes, MovedPlaneGoesBackOnce) {
  if (!kImageBlocksMapped) GTEST_SKIP() << "the sanitizer builds keep no planes";
  box_stream::release_reused_planes();
  float* p = nullptr;
  {
    ReusedPlane plane(300);
    p = plane.get();
    ReusedPlane target;
    target = std::move(plane);
    EXPECT_EQ(target.get(), p);
  }
  const ReusedPlane again(300), fresh(300);
  EXPECT_EQ(again.get(), p);
  EXPECT_NE(fresh.get(), p);
  box_stream::release_reused_planes();
}

// Fills the store with two planes of `count` NaNs, the worst leftovers a call could meet.
void poison_store(std::size_t count) {
  box_stream::release_reused_planes();
  ReusedPlane a(count), b(count);
  for (std::size_t i = 0; i < count; ++i) a.get()[i] = b.get()[i] = std::nanf("");
}

using Case = test::SizeCase;
using DefaultsWithKeptPlanes = test::SizeCaseTest;

TEST_P(DefaultsWithKeptPlanes, GiveTheResultOfFreshPlanes) {
  const auto [w, h, workers, wide] = GetParam();
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const ConversionSettings settings;
  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  const test::Bytes first = test::noisy_image(w, h, 99);
  const test::Bytes second = test::noisy_image(w, h, 7);
  box_stream::release_reused_planes();
  const test::Bytes want = preprocess_source_rgba(uw, uh, second, settings);
  ASSERT_NE(want, second) << "the outline darkens something";
  const std::string what = std::to_string(w) + "x" + std::to_string(h);
  // After another image of the same size.
  (void)preprocess_source_rgba(uw, uh, first, settings);
  EXPECT_EQ(preprocess_source_rgba(uw, uh, second, settings), want) << what << " after another image";
  poison_store(count);
  EXPECT_EQ(preprocess_source_rgba(uw, uh, second, settings), want) << what << " after NaN leftovers";
  poison_store(count);
  EXPECT_EQ(preprocess_source_rgba(uw, uh, test::Bytes(second), settings), want) << what << " in place";
  box_stream::release_reused_planes();
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultsWithKeptPlanes,
                         ::testing::Values(Case{1, 1, 1}, Case{3, 40, 2}, Case{37, 23, 2}, Case{300, 70, 2},
                                           Case{300, 70, 1, false}, Case{517, 33, 2}));

}  // namespace
}  // namespace quib
