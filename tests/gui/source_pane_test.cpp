/*
 * Tests of the source pane, driven through real application frames. The fixture puts a uniform 100
 * x 100 image in the pane and runs two frames. The pane has then fitted it, so `at()` can turn
 * image coordinates into screen points from the scroll child's origin and the fitted zoom. Each
 * test then clicks, drags or samples with an armed eyedropper, or inspects the draw list and the
 * cursor request. It checks the selection, drag kind, job counter and status the application holds
 * after those frames.
 */
#include <gtest/gtest.h>

#include <string>

#include "imgui_harness.h"
#include "tests/app/shell_test_support.h"
#include "quibapp/shell/quib_app.h"

namespace quib {
namespace {

using testing::ImGuiHarness;

// A 100 x 100 image in the source pane, fitted on the first frame.
struct SourcePane : ::testing::Test {
  SourcePane() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) {
    // Every byte is 200, so the picture is 100 * 100 * 4 = 40000 bytes of one flat colour.
    auto pixels = std::make_shared<const PixelBytes>(100 * 100 * 4, 200);
    app.source_rgba = pixels;
    app.source_size = ImageSize{100, 100};
    app.set_source_texture_from_rgba({100, 100}, pixels);
    // Two frames; FitsTheImageToThePane checks that the fit is done after them. Every position
    // from `at()` depends on the zoom that fit sets.
    ui.app_frame(app);
    ui.app_frame(app);
  }

  // Null when no window's name contains the marker. If several do, the loop keeps the last one it
  // meets.
  static ImGuiWindow* scroll_area() {
    ImGuiWindow* scroll = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).find("/source_scroll_") != std::string::npos) scroll = w;
    return scroll;
  }

  // Screen position of an image pixel coordinate.
  ImVec2 at(float x, float y) const {
    const ImGuiWindow* scroll = scroll_area();
    EXPECT_NE(scroll, nullptr);
    // Scales from the scroll window's top-left by the zoom. At zoom 4, x = 10.5 lands 42 screen
    // pixels right of the window's left edge.
    return ImVec2(scroll->Pos.x + x * app.source_zoom, scroll->Pos.y + y * app.source_zoom);
  }

  ImGuiHarness ui;
  QuibApp app;
};

TEST_F(SourcePane, FitsTheImageToThePane) {
  EXPECT_FALSE(app.fit_pending);
  EXPECT_GT(app.source_zoom, 1.0f);
  EXPECT_LE(app.source_zoom, 8.0f);
}

TEST_F(SourcePane, AClickWithoutMovingSelectsOnePixel) {
  // The centre of pixel (10, 20). A click without movement ends the drag and selects the half-open
  // rectangle 10..11 by 20..21.
  ui.click(app, at(10.5f, 20.5f));
  EXPECT_EQ(app.drag.kind, DragKind::None);
  EXPECT_EQ(app.active_selection_px(), (PixelRect{10, 20, 11, 21}));
  EXPECT_EQ(app.status, "Updating selection: queued.");
  EXPECT_EQ(app.selection_status_text(), "Selection 1x1 @ 10,20");
}

// Move, press, move and release each get their own frame, so the pane sees the button go down at
// one point and come up at another.
TEST_F(SourcePane, DraggingSpansARectangleAndQueuesOnRelease) {
  ui.mouse_move(at(20.25f, 30.25f));
  ui.app_frame(app);
  ui.mouse_button(true);
  ui.app_frame(app);
  ui.mouse_move(at(60.75f, 50.75f));
  ui.app_frame(app);
  EXPECT_EQ(app.drag.kind, DragKind::Create);
  // The job counter stays at zero for the whole drag; only the release below queues a render.
  EXPECT_EQ(app.next_job_id, 0u) << "nothing is rendered while dragging";
  ui.mouse_button(false);
  ui.app_frame(app);
  // The start 20.25, 30.25 floors to 20, 30. The exclusive end comes out as 61, 51, one past the
  // pixels 60, 50 under the release point.
  EXPECT_EQ(app.active_selection_px(), (PixelRect{20, 30, 61, 51}));
  EXPECT_EQ(app.next_job_id, 1u);
}

TEST_F(SourcePane, AnArmedEyedropperSamplesInsteadOfSelecting) {
  // With a pick armed, the click samples a colour instead of selecting. It turns the colour mask
  // on, disarms the pick and queues exactly one job.
  app.pick_target = PickTarget::MaskColor;
  ui.click(app, at(5, 5));
  EXPECT_FALSE(app.selection);
  EXPECT_EQ(app.pick_target, PickTarget::None);
  EXPECT_TRUE(app.settings.pre_render_colors.color_mask_enabled);
  EXPECT_EQ(app.next_job_id, 1u);
  EXPECT_EQ(app.status.rfind("Sampling source color", 0), 0u) << app.status;
}

// A no-op callback; only its address matters, letting the test find the command that switches
// blending.
void premultiplied_stand_in(const ImDrawList*, const ImDrawCmd*) {}

TEST_F(SourcePane, TheSelectionTintIsDrawnPremultipliedBetweenBlendSwitches) {
  // The harness hands this function to the pane as its premultiplied-blend switch, so the switch
  // shows up in the draw list as a callback with this address.
  ui.view.premultiplied_blend = premultiplied_stand_in;
  app.selection = RectF{{10.0f, 10.0f}, {60.0f, 40.0f}};
  ui.app_frame(app);
  ImGuiWindow* window = scroll_area();
  ASSERT_NE(window, nullptr);
  const ImDrawList* list = window->DrawList;
  // The commands: ..., the switch, the tint, the reset, ...
  int on = -1, reset = -1;
  // `on` ends at the last switch command. `reset` is the first reset-render-state command found
  // once a switch has been seen.
  for (int i = 0; i < list->CmdBuffer.Size; ++i) {
    if (list->CmdBuffer[i].UserCallback == premultiplied_stand_in) on = i;
    if (list->CmdBuffer[i].UserCallback == ImDrawCallback_ResetRenderState && on >= 0 && reset < 0) reset = i;
  }
  ASSERT_GE(on, 0) << "no switch to premultiplied blending";
  // A reset exactly two commands after the switch leaves room for only one draw command, the tint,
  // in between.
  ASSERT_EQ(reset, on + 2) << "the tint alone between the switch and the reset";
  const ImDrawCmd& tint = list->CmdBuffer[on + 1];
  // Six indices are two triangles, the one quad of the tint.
  ASSERT_EQ(tint.ElemCount, 6u);
  for (unsigned i = 0; i < tint.ElemCount; ++i) {
    const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[static_cast<int>(tint.IdxOffset + i)]];
    // Every vertex of the quad carries the same colour with alpha 20.
    EXPECT_EQ(v.col, IM_COL32(122, 162, 247, 20));
  }
}

TEST_F(SourcePane, TheEyedropperAsksForACrosshairOverTheImageOnly) {
  ImGuiWindow* window = scroll_area();
  ASSERT_NE(window, nullptr);
  // 20 pixels inside the scroll area's corner, which lies over the fitted image.
  const ImVec2 over(window->Pos.x + 20.0f, window->Pos.y + 20.0f);
  ui.mouse_move(over);
  ui.app_frame(app);
  EXPECT_FALSE(ui.view.crosshair_cursor) << "no pick armed";
  app.pick_target = PickTarget::MaskColor;
  ui.app_frame(app);
  EXPECT_TRUE(ui.view.crosshair_cursor);
  // x = 1500 lies past the image, so the crosshair request is dropped even with the pick still
  // armed.
  ui.mouse_move(ImVec2(1500, 20));
  ui.app_frame(app);
  EXPECT_FALSE(ui.view.crosshair_cursor) << "off the image";
}

}  // namespace
}  // namespace quib
