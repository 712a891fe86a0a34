/*
 * Checks that Result holds either a value or an error message and tests false on failure. A
 * move-only value must move out of an rvalue Result, and ok with a string literal must store a
 * value, not a message.
 */
#include <gtest/gtest.h>

#include <memory>

#include "quibcore/util/result.h"

namespace quib {
namespace {

TEST(Result, CarriesValueOrMessage) {
  auto good = Result<int>::ok(7);
  ASSERT_TRUE(good);
  EXPECT_EQ(good.value(), 7);
  auto bad = Result<int>::fail("missing field `columns`");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "missing field `columns`");
}

TEST(Result, MovesOutMoveOnlyValues) {
  auto r = Result<std::unique_ptr<int>>::ok(std::make_unique<int>(3));
  std::unique_ptr<int> p = std::move(r).value();
  EXPECT_EQ(*p, 3);
}

TEST(Result, StringValueIsNotConfusedWithMessage) {
  auto r = Result<std::string>::ok("text");
  EXPECT_TRUE(r.has_value());
  EXPECT_EQ(r.value(), "text");
}

}  // namespace
}  // namespace quib
