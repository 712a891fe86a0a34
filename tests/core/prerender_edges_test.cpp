#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "prerender_images.h"
#include "quibcore/prerender/edge_effects.h"
#include "quibcore/prerender/edge_map.h"

namespace quib {
namespace {

using test::Bytes;

TEST(PreRenderEdges, FlatImages) {
  struct Case {
    EdgeMode mode;
    std::uint8_t grey;
    float want;
    float tolerance;
  };
  // The XDoG difference of blurs of a flat non-black image is the constant 0.2·g, normalised to 1.
  // Sobel and Laplacian see only the rounding of the running sums (about 1e-8), which stays below
  // the normalisation floor and therefore never becomes an edge.
  const Case cases[] = {{EdgeMode::Sobel, 180, 0.0f, 1e-6f},
                        {EdgeMode::Laplacian, 180, 0.0f, 1e-6f},
                        {EdgeMode::XDoG, 180, 1.0f, 0.0f},
                        {EdgeMode::XDoG, 0, 0.0f, 0.0f},
                        {EdgeMode::Sobel, 0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    const Bytes image = test::flat_image(7, 5, c.grey, c.grey, c.grey);
    const FloatMap e = edge_map_rgba(7, 5, image, c.mode);
    ASSERT_EQ(e.size(), 35u);
    for (float v : e)
      EXPECT_NEAR(v, c.want, c.tolerance) << edge_mode_label(c.mode) << " grey " << int(c.grey);
    if (c.want == 0.0f) {
      Bytes outlined = image;
      apply_edge_outline(outlined, 7, 5, c.mode, 2.0f);
      EXPECT_EQ(outlined, image) << edge_mode_label(c.mode);
    }
  }
}

TEST(PreRenderEdges, NormalizeMap) {
  FloatMap map = {0.0f, 2.0f, 4.0f, 1.0f};
  normalize_map(map);
  EXPECT_EQ(map, (FloatMap{0.0f, 0.5f, 1.0f, 0.25f}));
  FloatMap faint = {0.0f, 0.000001f};
  normalize_map(faint);
  EXPECT_EQ(faint, (FloatMap{0.0f, 0.000001f}));
}

TEST(PreRenderEdges, SobelDirections) {
  // A vertical step (dark left, bright right) has a horizontal gradient: direction 0.
  const int w = 6, h = 5;
  FloatMap step(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) step[static_cast<std::size_t>(y) * w + x] = x >= 3 ? 1.0f : 0.0f;
  const SobelResult vertical = sobel_mag_dir(step, w, h);
  EXPECT_EQ(vertical.magnitude[2 * w + 3], 4.0f);
  EXPECT_EQ(vertical.direction[2 * w + 3], 0);
  EXPECT_EQ(vertical.magnitude[2 * w + 0], 0.0f);
  FloatMap across(step.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) across[static_cast<std::size_t>(y) * w + x] = y >= 2 ? 1.0f : 0.0f;
  EXPECT_EQ(sobel_mag_dir(across, w, h).direction[2 * w + 2], 2);
}

TEST(PreRenderEdges, IsolationAndSpread) {
  const int w = 5, h = 5;
  FloatMap lone(25, 0.0f);
  lone[12] = 0.8f;
  EXPECT_EQ(drop_isolated(lone, w, h), FloatMap(25, 0.0f));
  FloatMap pair = lone;
  pair[13] = 0.5f;
  EXPECT_EQ(drop_isolated(pair, w, h), FloatMap(25, 0.0f));  // one neighbour each is not enough
  // Clamped sampling lets border pixels count themselves: a lone corner pixel sees itself three
  // times and stays, a lone pixel on an edge sees itself once and goes.
  FloatMap corner(25, 0.0f);
  corner[0] = 0.6f;
  corner[2] = 0.3f;
  const FloatMap kept = drop_isolated(corner, w, h);
  EXPECT_EQ(kept[0], 0.6f);
  EXPECT_EQ(kept[2], 0.0f);

  const FloatMap out = spread_outline(lone, w, h);
  const float k = 0.8f;
  const FloatMap want = {0, 0,         0,         0,         0,  //
                         0, k * 0.48f, k * 0.74f, k * 0.48f, 0, 0, k * 0.74f, k, k * 0.74f, 0,
                         0, k * 0.48f, k * 0.74f, k * 0.48f, 0, 0, 0,         0, 0,         0};
  EXPECT_EQ(out, want);
  FloatMap two = lone;
  two[13] = 0.5f;  // its own 0.5 loses to 0.74·0.8 = 0.592 by maximum
  EXPECT_EQ(spread_outline(two, w, h)[13], k * 0.74f);
}

TEST(PreRenderEdges, FullStrengthOutlineReachesBlack) {
  // A grey square on white: wherever a mode puts its line, the bytes under it are not yet black.
  const int w = 24, h = 24;
  Bytes image = test::flat_image(w, h, 255, 255, 255);
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x)
      for (int c = 0; c < 3; ++c) image[static_cast<std::size_t>(y * w + x) * 4 + c] = 128;
  for (EdgeMode mode : {EdgeMode::Sobel, EdgeMode::Laplacian, EdgeMode::XDoG}) {
    Bytes soft = image, full = image;
    apply_edge_outline(soft, w, h, mode, 0.35f);
    apply_edge_outline(full, w, h, mode, 2.0f);
    std::uint8_t soft_min = 255, full_min = 255;
    for (std::size_t i = 0; i < full.size(); i += 4) {
      soft_min = std::min(soft_min, soft[i]);
      full_min = std::min(full_min, full[i]);
      EXPECT_EQ(full[i + 3], 255);
    }
    EXPECT_NE(soft, image) << edge_mode_label(mode);
    EXPECT_GT(soft_min, 0) << edge_mode_label(mode);
    EXPECT_EQ(full_min, 0) << edge_mode_label(mode);
  }
  Bytes untouched = image;
  apply_edge_outline(untouched, w, h, EdgeMode::None, 2.0f);
  EXPECT_EQ(untouched, image);
}

TEST(PreRenderEdges, EdgeDetectAndToon) {
  // Flat image under Sobel edge detection: pulled 90 % toward white. 0.2 · 0.1 + 0.9 → 235.
  PixelBuffer flat(12, Rgbf{0.2f, 0.2f, 0.2f});
  apply_edge_detect(flat, 4, 3, EdgeMode::Sobel, 1.0f);
  for (const Rgbf& p : flat) EXPECT_NEAR(p.r, 0.92f, 1e-6f);
  // Toon with 5 levels snaps the value to multiples of 0.25; level 0 still gives two levels.
  struct Case {
    int levels;
    float v_in, v_out;
  };
  const Case cases[] = {{5, 0.3f, 0.25f}, {5, 0.9f, 1.0f}, {0, 0.3f, 0.0f}, {0, 0.6f, 1.0f}};
  for (const Case& c : cases) {
    PixelBuffer grey(4, Rgbf{c.v_in, c.v_in, c.v_in});
    apply_toon(grey, 2, 2, c.levels, 0.0f);
    // Saturation 0 becomes 0.03, so the grey takes a faint red tint at the new value.
    EXPECT_FLOAT_EQ(grey[0].r, c.v_out) << c.levels << " " << c.v_in;
    EXPECT_FLOAT_EQ(grey[0].g, c.v_out * 0.97f) << c.levels << " " << c.v_in;
  }
}

}  // namespace
}  // namespace quib

namespace quib {
namespace {

struct MapSize {
  int w, h;
};

class OutlineStepsOnRandomMaps : public ::testing::TestWithParam<MapSize> {};

TEST_P(OutlineStepsOnRandomMaps, MatchPlainDefinitions) {
  const auto [w, h] = GetParam();
  std::uint32_t s = static_cast<std::uint32_t>(w * 7919 + h);
  for (int density : {3, 30, 90}) {  // percent of strong pixels
    FloatMap strong(static_cast<std::size_t>(w) * h);
    for (float& v : strong) {
      s = s * 1664525u + 1013904223u;
      v = static_cast<int>(s >> 25) < density * 128 / 100
              ? static_cast<float>(s & 0xFFFFu) / 65535.0f + 0.001f
              : 0.0f;
    }
    const FloatMap kept = drop_isolated(strong, w, h);
    ASSERT_EQ(kept, test::reference_drop_isolated(strong, w, h)) << w << "x" << h << " density " << density;
    ASSERT_EQ(spread_outline(kept, w, h), test::reference_spread(kept, w, h))
        << w << "x" << h << " density " << density;
    ASSERT_EQ(spread_outline(strong, w, h), test::reference_spread(strong, w, h))
        << w << "x" << h << " density " << density;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OutlineStepsOnRandomMaps,
                         ::testing::Values(MapSize{1, 1}, MapSize{1, 9}, MapSize{9, 1}, MapSize{2, 2},
                                           MapSize{3, 5}, MapSize{64, 48}, MapSize{257, 131}));

}  // namespace
}  // namespace quib
