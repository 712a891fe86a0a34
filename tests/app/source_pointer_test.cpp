/*
 * Checks the helpers behind the pointer on the source image: mapping a pointer position to image
 * pixels, clamping rectangles, taking the hue of a colour, sizing handles and dragging selections.
 * It then drives QuibApp's eyedropper and selection clearing through a fixture that holds a 2x1
 * source image. The fixture tests read settings, pick_target, status and next_job_id after each
 * call to see whether a render was queued.
 */
#include <gtest/gtest.h>

#include "quibapp/shell/quib_app.h"
#include "quibapp/shell/source_pointer.h"
#include "shell_test_support.h"

namespace quib {
namespace {

TEST(SourcePosToImagePos, ScalesFromTheOriginAndClamps) {
  // The origin is subtracted before dividing by the scale: (30 - 10) / 2 = 10 and (40 - 20) / 2 =
  // 10. Below, (0 - 10) / 2 = -5 clamps to 0, and (1000 - 10) / 2 = 495 clamps to the full width
  // 100 and height 50, not to the last pixel index.
  EXPECT_EQ(source_pos_to_image_pos(100, 50, {30, 40}, {10, 20}, 2.0f), (Vec2f{10, 10}));
  EXPECT_EQ(source_pos_to_image_pos(100, 50, {0, 0}, {10, 20}, 2.0f), (Vec2f{0, 0}));
  EXPECT_EQ(source_pos_to_image_pos(100, 50, {1000, 1000}, {10, 20}, 2.0f), (Vec2f{100, 50}));
}

TEST(ClampRectToImage, SortsTheCornersThenClamps) {
  // Corners (50,5) and (-10,30) sort to x -10..50 and y 5..30, which the 40x20 bounds cut to
  // (0,5)-(40,20).
  EXPECT_EQ(clamp_rect_to_image({{50, 5}, {-10, 30}}, {{0, 0}, {40, 20}}), (RectF{{0, 5}, {40, 20}}));
}

struct HueCase {
  std::uint8_t r, g, b;
  float hue;
};

TEST(HueOfRgb, MatchesTheHsvHue) {
  // Reference hues of the HSV model (as any colour picker shows them).
  const HueCase cases[] = {{255, 0, 0, 0.0f},     {0, 0, 255, 240.0f},  {255, 255, 0, 60.0f},  {128, 128, 128, 0.0f},
                           {0, 255, 255, 180.0f}, {0, 255, 0, 120.0f},  {255, 0, 128, 329.882f}, {255, 128, 0, 30.118f}};
  // Grey has no chroma and is expected at hue 0. For (255,0,128) red is largest, and 60 * (0 -
  // 128) / 255 = -30.118 wraps to 329.882.
  for (const HueCase& c : cases) EXPECT_NEAR(hue_of_rgb(c.r, c.g, c.b), c.hue, 1e-3f) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(SelectionHandleRadius, IsEightPointsWithinBounds) {
  // The radius is 8 divided by the zoom, held between 2 and 16: zoom 8 gives 1, which rises to 2,
  // and zoom 0.1 gives 80, which falls to 16; zoom 0 also ends at 16.
  EXPECT_EQ(selection_handle_radius(1.0f), 8.0f);
  EXPECT_EQ(selection_handle_radius(2.0f), 4.0f);
  EXPECT_EQ(selection_handle_radius(8.0f), 2.0f);
  EXPECT_EQ(selection_handle_radius(0.1f), 16.0f);
  EXPECT_EQ(selection_handle_radius(0.0f), 16.0f);
}

struct StartCase {
  const char* name;
  Vec2f press;
  DragKind kind;
  SelectionHandle handle;
};

TEST(StartSelectionDrag, PicksCornersThenEdgesThenInside) {
  // At zoom 1 the handle radius is 8 pixels.
  const RectF selection{{10, 10}, {90, 70}};
  // (50,9) and (96,40) lie 1 and 6 pixels from the middles of the top and right edges. (30,73) is
  // 3 below the bottom edge, less than half the radius and near no corner or edge middle, so it
  // moves. (95,80) is 10 below and starts a new selection.
  const StartCase cases[] = {
      {"top-left corner", {11, 11}, DragKind::Resize, SelectionHandle::TopLeft},
      {"bottom-right corner", {90, 70}, DragKind::Resize, SelectionHandle::BottomRight},
      {"top edge middle", {50, 9}, DragKind::Resize, SelectionHandle::Top},
      {"right edge middle", {96, 40}, DragKind::Resize, SelectionHandle::Right},
      {"inside", {30, 30}, DragKind::Move, SelectionHandle::Inside},
      {"just outside, within half the radius", {30, 73}, DragKind::Move, SelectionHandle::Inside},
      {"outside", {95, 80}, DragKind::Create, SelectionHandle::Inside},
  };
  for (const StartCase& c : cases) {
    const SelectionDrag drag = start_selection_drag(selection, c.press, 1.0f);
    EXPECT_EQ(drag.kind, c.kind) << c.name;
    EXPECT_EQ(drag.handle, c.handle) << c.name;
    EXPECT_EQ(drag.press, c.press) << c.name;
  }
  EXPECT_EQ(start_selection_drag(std::nullopt, {5, 5}, 1.0f).kind, DragKind::Create);
}

TEST(DragSelection, MovesResizesAndCreatesInsideTheImage) {
  SelectionDrag move{DragKind::Move, SelectionHandle::Inside, {20, 20}, {{10, 10}, {40, 30}}};
  // The press moves by (-120, 5), which would put the box at x -110; it is pushed back to x 0 and
  // keeps its 30x20 size.
  EXPECT_EQ(drag_selection(move, {-100, 25}, 100, 100), (RectF{{0, 15}, {30, 35}})) << "keeps 30x20 at the left edge";
  EXPECT_EQ(drag_selection(move, {200, 200}, 100, 100), (RectF{{70, 80}, {100, 100}}));

  SelectionDrag right{DragKind::Resize, SelectionHandle::Right, {40, 20}, {{10, 10}, {40, 30}}};
  // The right edge follows the pointer to x 0, left of the fixed left edge at 10, so the two swap;
  // a side handle ignores the pointer's y.
  EXPECT_EQ(drag_selection(right, {0, 50}, 100, 100), (RectF{{0, 10}, {10, 30}})) << "flips past the left edge";

  SelectionDrag corner{DragKind::Resize, SelectionHandle::TopLeft, {10, 10}, {{10, 10}, {40, 30}}};
  EXPECT_EQ(drag_selection(corner, {5, 12}, 100, 100), (RectF{{5, 12}, {40, 30}}));

  SelectionDrag create{DragKind::Create, SelectionHandle::Inside, {50, 50}, {{50, 50}, {50, 50}}};
  EXPECT_EQ(drag_selection(create, {20, 70}, 100, 100), (RectF{{20, 50}, {50, 70}}));
}

struct Eyedropper : ::testing::Test {
  Eyedropper() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) {
    // 2x1: a blue pixel and a yellow one.
    app.source_rgba = std::make_shared<const PixelBytes>(PixelBytes{0, 0, 255, 255, 255, 255, 0, 255});
    app.source_size = ImageSize{2, 1};
  }
  QuibApp app;
};

TEST_F(Eyedropper, WritesTheArmedTargetsHueAndRenders) {
  app.pick_target = PickTarget::MaskColor;
  // (0.7, 0.2) falls in pixel 0, the blue one, with hue 240; the pick is then disarmed and a
  // render is queued.
  app.sample_source_color({0.7f, 0.2f});
  EXPECT_EQ(app.settings.pre_render_colors.color_mask_hue_deg, 240.0f);
  EXPECT_TRUE(app.settings.pre_render_colors.color_mask_enabled);
  EXPECT_EQ(app.pick_target, PickTarget::None);
  EXPECT_EQ(app.status, "Sampling source color: queued.");

  app.pick_target = PickTarget::ReplaceTargetColor;
  app.sample_source_color({5.0f, 3.0f});  // clamped to the last pixel
  EXPECT_EQ(app.settings.pre_render_colors.color_replace_to_hue_deg, 60.0f);
  EXPECT_TRUE(app.settings.pre_render_colors.color_replace_enabled);
}

// When prepared_rgba is set it is read instead of source_rgba: its first pixel is green (120),
// while the source's is blue.
TEST_F(Eyedropper, ReadsThePreRenderedImageOnceThereIsOne) {
  app.prepared_rgba = std::make_shared<const PixelBytes>(PixelBytes{0, 255, 0, 255, 0, 0, 0, 255});
  app.pick_target = PickTarget::ReplaceSourceColor;
  app.sample_source_color({0.0f, 0.0f});
  EXPECT_EQ(app.settings.pre_render_colors.color_replace_from_hue_deg, 120.0f);
}

TEST_F(Eyedropper, AShortBufferKeepsThePickArmed) {
  // Four bytes hold only one pixel of the 2x1 image, so x 1.5 has nothing to read. The status
  // reports the failure, the pick stays armed and next_job_id stays 0 because no render was
  // queued.
  app.prepared_rgba = std::make_shared<const PixelBytes>(4, 0);
  app.pick_target = PickTarget::MaskColor;
  app.sample_source_color({1.5f, 0.5f});
  EXPECT_EQ(app.status, "Could not sample that source pixel.");
  EXPECT_EQ(app.pick_target, PickTarget::MaskColor);
  EXPECT_EQ(app.next_job_id, 0u);
}

TEST_F(Eyedropper, ClearSelectionRendersEvenWithoutASelection) {
  app.clear_selection();
  EXPECT_EQ(app.status, "Clearing selection: queued.");
  EXPECT_EQ(app.next_job_id, 1u);
}

}  // namespace
}  // namespace quib
