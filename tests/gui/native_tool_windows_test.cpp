// The tool windows' native form through real frames: each drawn in a context of its own, placed
// once over the main window, focused on request, closed by the window's close request, and drawn
// inside the main window instead when no native window can be made.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "headless_tool_windows.h"
#include "imgui_harness.h"
#include "quibapp/shell/quib_app.h"
#include "tool_window_test_support.h"

namespace quib {
namespace {

using testing::HeadlessToolWindows;
using testing::in_context;

// A 1560 x 980 main window centred on a 1920 x 1080 monitor, no window frame.
MainWindowGeometry centred_main() {
  MainWindowGeometry main;
  // Inner and outer are equal, so there is no frame, and the centre is (960, 540).
  main.inner = main.outer = RectF{{180, 50}, {1740, 1030}};
  main.monitor_size = Vec2f{1920, 1080};
  return main;
}

// Members are built in order: `ui` first makes its context current, so `host` receives that
// context's font atlas.
struct NativeToolWindowFrames : ::testing::Test {
  NativeToolWindowFrames()
      : app(QuibAppStartup{{}, std::nullopt, test::silent_render_job()}),
        host(ImGui::GetIO().Fonts) {
    // One app frame runs before the host and geometry are attached.
    ui.app_frame(app);
    ui.view.native_windows = &host;
    ui.view.main_geometry = centred_main();
  }

  // Counts shows of one window in the recorded history, so shows of other windows don't affect the
  // count.
  std::size_t shows_of(ToolWindow window) const {
    std::size_t n = 0;
    for (const HeadlessToolWindows::Shown& s : host.shown) n += s.window == window;
    return n;
  }

  testing::ImGuiHarness ui;
  QuibApp app;
  HeadlessToolWindows host;
};

TEST_F(NativeToolWindowFrames, OpeningPlacesTheWindowOverTheMainWindowOnceAndFocusesIt) {
  app.open_or_focus(ToolWindow::ConversionControls, ui.view.main_geometry);
  ui.app_frame(app);
  ASSERT_EQ(host.shown.size(), 1u);
  // Its centre 64 points left of and 36 above the main window's centre (960, 540).
  ASSERT_TRUE(host.shown[0].spawn);
  // Worked numbers: 960 − 64 − 180 = 716 and 540 − 36 − 310 = 194.
  EXPECT_EQ(host.shown[0].spawn->x, 960.0f - 64.0f - 180.0f);
  EXPECT_EQ(host.shown[0].spawn->y, 540.0f - 36.0f - 310.0f);
  EXPECT_TRUE(host.shown[0].focus);
  // The app clears its pending spawn and focus once they have been handed to the host.
  EXPECT_FALSE(app.pending_spawn[0]);
  EXPECT_FALSE(app.pending_focus);
  EXPECT_EQ(testing::find_tool_window(tool_window_traits(ToolWindow::ConversionControls)), nullptr)
      << "a native tool window is not also drawn inside the main window";

  ui.app_frame(app);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_FALSE(host.shown[1].spawn) << "the user's later moves stick";
  EXPECT_FALSE(host.shown[1].focus);
  EXPECT_EQ(app.status, STATUS_START);
}

// A second open_or_focus on a window that is already open asks only for focus; the spawn stays
// empty.
TEST_F(NativeToolWindowFrames, ChoosingAnOpenWindowAgainFocusesItWithoutMovingIt) {
  app.open_or_focus(ToolWindow::PostRender, ui.view.main_geometry);
  ui.app_frame(app);
  ui.app_frame(app);
  app.open_or_focus(ToolWindow::PostRender, ui.view.main_geometry);
  ui.app_frame(app);
  ASSERT_EQ(host.shown.size(), 3u);
  EXPECT_FALSE(host.shown[2].spawn);
  EXPECT_TRUE(host.shown[2].focus);
}

TEST_F(NativeToolWindowFrames, TheCloseRequestClosesTheWindowAndReopeningPlacesItAgain) {
  app.open_or_focus(ToolWindow::RenderStyles, ui.view.main_geometry);
  ui.app_frame(app);
  // The flag reaches the body on the next show and is then reset, so the close applies to one
  // frame only.
  host.close_requested[static_cast<std::size_t>(ToolWindow::RenderStyles)] = true;
  ui.app_frame(app);
  EXPECT_FALSE(app.is_open(ToolWindow::RenderStyles));
  EXPECT_FALSE(host.open[static_cast<std::size_t>(ToolWindow::RenderStyles)]) << "the body reports it closed";
  ui.app_frame(app);
  EXPECT_EQ(shows_of(ToolWindow::RenderStyles), 2u) << "a closed window is no longer drawn";

  app.open_or_focus(ToolWindow::RenderStyles, ui.view.main_geometry);
  ui.app_frame(app);
  ASSERT_EQ(shows_of(ToolWindow::RenderStyles), 3u);
  EXPECT_TRUE(host.shown.back().spawn) << "a reopened window is placed over the main window again";
  EXPECT_TRUE(host.open[static_cast<std::size_t>(ToolWindow::RenderStyles)]);
}

// The body is one panel over the whole window: panel fill, a margin of 10 points, then the scroll
// area filling the rest; at a zoom of 1.5 everything is half as large again.
TEST_F(NativeToolWindowFrames, TheBodyIsOnePanelWithItsMarginAroundTheScrollArea) {
  // The panel is 420 points square and the scroll area is 400 with a 10-point margin. At zoom 1.5
  // these become 630, 600 and 15, since the host sizes the display as round(inner size × zoom).
  for (const float zoom : {1.0f, 1.5f}) {
    SCOPED_TRACE(zoom);
    app.set_interface_zoom_factor(zoom);
    app.open_or_focus(ToolWindow::RenderStyles, ui.view.main_geometry);
    ui.app_frame(app);
    ui.app_frame(app);
    const ToolWindowTraits& traits = tool_window_traits(ToolWindow::RenderStyles);
    EXPECT_EQ(host.shown.back().zoom, zoom);
    // The panel lives in the tool window's own context, so it can only be found with that context
    // current.
    in_context(host.context(ToolWindow::RenderStyles), [&] {
      ImGuiWindow* panel = ImGui::FindWindowByName(std::string(traits.viewport_id).c_str());
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->Pos, ImVec2(0, 0));
      EXPECT_EQ(panel->Size, ImVec2(420 * zoom, 420 * zoom));
      ASSERT_FALSE(panel->DrawList->VtxBuffer.empty());
      // The first vertex drawn belongs to the panel's background fill.
      EXPECT_EQ(panel->DrawList->VtxBuffer[0].col, IM_COL32(13, 18, 35, 255));
      // ImGui names a child window as parent name, "/", the child id, "_" and a hash, so matching
      // this prefix finds the scroll area.
      const std::string prefix = std::string(panel->Name) + "/" + std::string(traits.scroll_id) + "_";
      ImGuiWindow* scroll = nullptr;
      for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ParentWindow == panel && std::string(w->Name).rfind(prefix, 0) == 0) scroll = w;
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->Pos, ImVec2(10 * zoom, 10 * zoom));
      EXPECT_EQ(scroll->Size, ImVec2(400 * zoom, 400 * zoom));
    });
  }
}

TEST_F(NativeToolWindowFrames, WithoutNativeWindowsTheyOpenInsideTheMainWindowAndTheStatusSaysWhyOnce) {
  // With `fail_with` set, each show returns that reason and the host reports itself unavailable.
  host.fail_with = "no native window could be opened (test)";
  app.open_or_focus(ToolWindow::PreRenderColors, ui.view.main_geometry);
  ui.app_frame(app);
  EXPECT_EQ(app.status, "Tool windows open inside the main window: no native window could be opened (test)");
  ImGuiWindow* embedded = testing::find_tool_window(tool_window_traits(ToolWindow::PreRenderColors));
  ASSERT_NE(embedded, nullptr) << "drawn inside the main window in the same frame";
  EXPECT_TRUE(embedded->Active);
  // The embedded window is drawn in the same frame that failed, at (372, 72).
  EXPECT_EQ(embedded->Pos, ImVec2(372, 72));

  app.status = "something else";
  app.open_or_focus(ToolWindow::PreRenderEffects, ui.view.main_geometry);
  ui.app_frame(app);
  EXPECT_EQ(app.status, "something else") << "the reason is told once";
  // No show succeeded, so nothing was recorded.
  EXPECT_TRUE(host.shown.empty());
  ASSERT_NE(testing::find_tool_window(tool_window_traits(ToolWindow::PreRenderEffects)), nullptr);
}

}  // namespace
}  // namespace quib
