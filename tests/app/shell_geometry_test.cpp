/*
 * Table tests for three shell geometry helpers. selection_to_pixels turns a float selection into a
 * pixel rectangle clipped to the image. selection_text formats a rectangle for the status line.
 * spawn_position_over_main places a tool window over the main window and keeps it on the monitor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quibapp/shell/selection.h"
#include "quibapp/shell/tool_windows.h"

namespace quib {
namespace {

struct SelectionCase {
  const char* name;
  RectF selection;
  std::uint64_t width;
  std::uint64_t height;
  std::optional<PixelRect> expected;
};

// The low corner is floored and the high corner ceiled before clipping to the image. For example,
// {1.2, 2.7} to {5.1, 6.0} gives x 1..6 and y 2..6. A click at 10.5 covers pixel 10 because floor
// 10 and ceil 11 differ. Rectangles left empty after clipping give nullopt, and NaN coordinates
// count as 0.
TEST(SelectionToPixels, Cases) {
  const float nan = std::nanf("");
  const SelectionCase cases[] = {
      {"click converts one pixel", {{10.5f, 20.5f}, {10.5f, 20.5f}}, 100, 100, PixelRect{10, 20, 11, 21}},
      {"fractions grow outwards", {{1.2f, 2.7f}, {5.1f, 6.0f}}, 100, 100, PixelRect{1, 2, 6, 6}},
      {"clamped to the image", {{-5, -5}, {150, 120}}, 100, 100, PixelRect{0, 0, 100, 100}},
      {"zero width on the right edge", {{100, 10}, {100, 30}}, 100, 100, std::nullopt},
      {"zero height on the bottom edge", {{10, 100}, {30, 100}}, 100, 100, std::nullopt},
      {"bottom-right pixel", {{3.5f, 1.5f}, {3.5f, 1.5f}}, 4, 2, PixelRect{3, 1, 4, 2}},
      {"NaN reads as zero", {{nan, nan}, {2, 2}}, 4, 4, PixelRect{0, 0, 2, 2}},
  };
  for (const SelectionCase& c : cases) {
    EXPECT_EQ(selection_to_pixels(c.selection, c.width, c.height), c.expected) << c.name;
  }
  EXPECT_FALSE(selection_to_pixels(std::nullopt, 10, 10));
  // A 0x0 image has no pixels, so even a non-empty selection gives nothing.
  EXPECT_FALSE(selection_to_pixels(RectF{{0, 0}, {1, 1}}, 0, 0)) << "no image, no pixels";
}

// For the rectangle {3, 4, 13, 24}, the size is 13-3 by 24-4 and the origin is the low corner.
TEST(SelectionText, NamesSizeAndOrigin) { EXPECT_EQ(selection_text(PixelRect{3, 4, 13, 24}), "Selection 10x20 @ 3,4"); }

struct SpawnCase {
  const char* name;
  MainWindowGeometry main;
  Vec2f size;
  Vec2f offset;
  std::optional<Vec2f> expected;
};

// The window is centred on the main rectangle, then offset, then clamped. In the first case, the
// centre (960, 540) minus half of 360x620 is (780, 230), and adding (-64, -36) gives (716, 194).
// In the bottom-right case, (1668, 714) is clamped to the monitor size minus the window size,
// which is (1480, 400).
TEST(SpawnPositionOverMain, Cases) {
  const Vec2f monitor{1920, 1080};
  const RectF centred{{180, 50}, {1740, 1030}};
  const SpawnCase cases[] = {
      {"centred over the main window", {centred, std::nullopt, monitor}, {360, 620}, {-64, -36}, Vec2f{716, 194}},
      {"inner rectangle when the outer is unknown", {std::nullopt, centred, monitor}, {360, 620}, {-64, -36},
       Vec2f{716, 194}},
      {"kept on the monitor in the top-left corner", {RectF{{0, 0}, {400, 300}}, std::nullopt, monitor},
       {360, 620}, {-64, -36}, Vec2f{0, 0}},
      {"kept on the monitor at the bottom right", {RectF{{1800, 1000}, {1920, 1080}}, std::nullopt, monitor},
       {440, 680}, {28, 14}, Vec2f{1480, 400}},
      {"a monitor smaller than the window pins it to 0", {centred, std::nullopt, Vec2f{300, 200}}, {420, 420},
       {-8, -28}, Vec2f{0, 0}},
      {"no monitor: no clamping", {RectF{{0, 0}, {400, 300}}, std::nullopt, std::nullopt}, {360, 620},
       {-64, -36}, Vec2f{-44, -196}},
      {"position unknown", {}, {360, 620}, {-64, -36}, std::nullopt},
  };
  for (const SpawnCase& c : cases) {
    EXPECT_EQ(spawn_position_over_main(c.main, c.size, c.offset), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quib
