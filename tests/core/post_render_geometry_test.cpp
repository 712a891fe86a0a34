/*
 * Tests the geometry shared by the cleanup passes. neighbor_positions must return in-grid
 * neighbours in a fixed order. cleanup_weight must lower a cell's weight only near the centre and
 * only as far as focus allows. pass_weight, combined with MIN_PASS_WEIGHT, decides which strengths
 * let any cell be visited at all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quibcore/postrender/cleanup_geometry.h"
#include "quibcore/postrender/post_render_passes.h"

namespace quib {
namespace {

std::vector<GridPosition> positions(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h) {
  const NeighborPositions n = neighbor_positions(x, y, w, h);
  return {n.begin(), n.end()};
}

TEST(NeighborPositionsTest, InGridNeighboursRowByRow) {
  // Neighbours come row by row, left to right, skipping the cell itself. Positions outside the
  // grid are dropped at corners and edges, and a 1x1 grid has none.
  EXPECT_EQ(positions(1, 1, 3, 3),
            (std::vector<GridPosition>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(positions(0, 0, 3, 3), (std::vector<GridPosition>{{1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(positions(2, 2, 3, 3), (std::vector<GridPosition>{{1, 1}, {2, 1}, {1, 2}}));
  EXPECT_EQ(positions(0, 1, 4, 3), (std::vector<GridPosition>{{0, 0}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}));
  EXPECT_TRUE(positions(0, 0, 1, 1).empty());
  EXPECT_EQ(positions(0, 2, 1, 5), (std::vector<GridPosition>{{0, 1}, {0, 3}}));
}

TEST(CleanupWeightTest, FocusProtectsTheCentreOnly) {
  // Exact centre of an odd grid: the focus term is 1, so 1 - 0.78 f.
  EXPECT_FLOAT_EQ(cleanup_weight(2, 2, 5, 5, 1.0f), 0.22f);
  // Half focus gives 1 - 0.78 * 0.5 = 0.61, and zero focus leaves the full weight of 1.
  EXPECT_FLOAT_EQ(cleanup_weight(2, 2, 5, 5, 0.5f), 0.61f);
  EXPECT_EQ(cleanup_weight(2, 2, 5, 5, 0.0f), 1.0f);
  // Focus is clamped to 0..1.
  EXPECT_EQ(cleanup_weight(2, 2, 5, 5, 7.0f), cleanup_weight(2, 2, 5, 5, 1.0f));
  EXPECT_EQ(cleanup_weight(2, 2, 5, 5, -3.0f), 1.0f);
  // Corners lie outside the focus ellipse.
  EXPECT_EQ(cleanup_weight(0, 0, 5, 5, 1.0f), 1.0f);
  EXPECT_EQ(cleanup_weight(4, 0, 5, 5, 1.0f), 1.0f);
  // A degenerate size is read as 1.
  EXPECT_FLOAT_EQ(cleanup_weight(0, 0, 0, 0, 1.0f), 0.22f);
}

TEST(CleanupWeightTest, CentreCellOfOddGridIsVisitedOnlyAtFullStrength) {
  const float centre = cleanup_weight(3, 3, 7, 7, 1.0f);
  // The centre of a 7x7 grid reaches MIN_PASS_WEIGHT at strength 1 but falls below it at 0.99; the
  // clutter cull cases rely on this boundary.
  EXPECT_GE(pass_weight(centre, pass_strength_power(1.0f)), MIN_PASS_WEIGHT);
  EXPECT_LT(pass_weight(centre, pass_strength_power(0.99f)), MIN_PASS_WEIGHT);
}

struct StrengthBound {
  float strength;
  float focus;  // only read by Contrast Push
  bool contrast_push;
  bool reaches;
};

class PassReachTest : public testing::TestWithParam<StrengthBound> {};

// Below about 0.3238 (Contrast Push: 0.2235 with full focus) no cell can reach the visiting weight.
TEST_P(PassReachTest, StrengthBounds) {
  const StrengthBound b = GetParam();
  const float reach =
      b.contrast_push ? max_contrast_push_weight(b.strength, b.focus) : max_cleanup_pass_weight(b.strength);
  EXPECT_EQ(reach >= MIN_PASS_WEIGHT, b.reaches) << b.strength << " reach " << reach;
}

// 0.3237/0.3239 and 0.2234/0.2236 bracket the two bounds. Without focus, Contrast Push falls back
// to the 0.3238 bound: 0.2236 fails and 0.3239 passes.
INSTANTIATE_TEST_SUITE_P(
    Bounds, PassReachTest,
    testing::Values(StrengthBound{0.3237f, 0.0f, false, false}, StrengthBound{0.3239f, 0.0f, false, true},
                    StrengthBound{0.30f, 0.0f, false, false}, StrengthBound{1.0f, 0.0f, false, true},
                    StrengthBound{5.0f, 0.0f, false, true}, StrengthBound{0.2234f, 1.0f, true, false},
                    StrengthBound{0.2236f, 1.0f, true, true}, StrengthBound{0.2236f, 0.0f, true, false},
                    StrengthBound{0.3239f, 0.0f, true, true}));

}  // namespace
}  // namespace quib
