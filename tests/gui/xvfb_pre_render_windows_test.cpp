// Opens the Pre-Render Colors and Pre-Render Effects windows of the real program from the window
// picker, keeps a screenshot of each among the tests' artefacts, and steps a slider of each with Up, which
// renders the loaded image again.

#include <gtest/gtest.h>

// Ours before X11's, whose macros (None, Status) would clash with our names.
#include "imgui_harness.h"
#include "tests/app/shell_test_support.h"
#include "xvfb_native_windows.h"

namespace quib {
namespace {

using namespace xvfb;

// Where the picker button and the widgets lie: the same frames run in-process, the tool window in a
// context of its own on a display of the window's size, so the layout is the one the real window draws.
struct ToolWindowLayout {
  std::optional<Point> picker_button;
  std::optional<Point> section_header;
  std::optional<Point> slider;
};

ToolWindowLayout tool_window_layout(ToolWindow which, const char* section, const char* slider) {
  NativeLayout headless(test::passthrough_render_job());
  ToolWindowLayout layout;
  layout.picker_button = headless.picker_button(which);
  headless.open(which);
  ImGuiWindow* scroll = headless.scroll_area(which);
  if (scroll == nullptr) return layout;
  const ImRect scroll_rect = scroll->Rect();
  layout.section_header = headless.tool_item(which, {section}, std::nullopt, 3.0f);
  scroll->StateStorage.SetInt(testing::ImGuiHarness::item_id(scroll, {section}), 1);
  headless.ui.app_frame(headless.app);
  ImRect area = scroll_rect;
  area.Max.x = area.Min.x + 200.0f;
  layout.slider = headless.tool_item(which, {slider}, area);
  return layout;
}

struct PreRenderWindowCase {
  ToolWindow window;
  const char* section;
  const char* slider;
  const char* artefact;
};

class XvfbPreRenderWindow : public ::testing::TestWithParam<PreRenderWindowCase> {};

TEST_P(XvfbPreRenderWindow, OpensFromThePickerAndItsSliderStepsWithUp) {
  const PreRenderWindowCase& param = GetParam();
  const ToolWindowLayout layout = tool_window_layout(param.window, param.section, param.slider);
  ASSERT_TRUE(layout.picker_button) << "the picker button was not found in-process";
  ASSERT_TRUE(layout.section_header && layout.slider) << "the section or its slider was not found in-process";

  HeadlessLayout menus;
  const std::optional<Point> image_menu = menus.item(testing::find_window("top_bar"), {"Image", "Image"});
  const std::optional<Point> load_image = menus.menu_item("Image", {"Load Image"});
  ASSERT_TRUE(image_menu && load_image) << "the Image menu was not found in-process";

  std::string failure;
  std::optional<AppUnderXvfb> app = launch_app(failure);
  ASSERT_TRUE(app) << failure;
  Display* d = app->d();
  const int w = app->w, h = app->h;
  const int status_y0 = status_bar_top(*app);
  std::string why;
  ASSERT_TRUE(load_image_through_dialog(*app, *image_menu, *load_image,
                                        write_test_bmp("quib_xvfb_pre_render_source.bmp"), why))
      << why;

  const std::string title(tool_window_traits(param.window).title);
  const std::optional<Window> window = choose_from_picker(*app, *layout.picker_button, title);
  ASSERT_TRUE(window) << "the window did not open from the picker";
  const Placement at = placement_of(d, *window);
  const auto window_shot = [&] { return Shot(d, at.x, at.y, at.w, at.h); };
  const Shot opened = settled_window(*app, *window);
  save_artefact(opened, 0, 0, at.w, at.h, param.artefact);

  // Expand the section and focus its first slider with a click (which moves it and renders). Alt+R
  // on the main window then puts the reset's messages on the status line and leaves the slider
  // focused; Up in the tool window steps it from its default: the value beside the track is redrawn
  // and the window's own render replaces the reset's messages.
  click_in(*app, *window, *layout.section_header);
  const Point s = *layout.slider;
  ASSERT_TRUE(wait_until([&] { return window_shot().changed(opened, s.x - 12, s.y - 6, s.x + 12, s.y + 6) > 0; },
                         std::chrono::seconds(20)))
      << "the section did not open";
  click_in(*app, *window, s);
  XSetInputFocus(d, app->window, RevertToParent, CurrentTime);
  const Shot clicked = settled(*app, status_y0, h);
  ASSERT_TRUE(hold_key_until(d, XK_r, XK_Alt_L, [&] { return status_changed(*app, clicked); }))
      << "Alt+R did not change the status line";
  const Shot status_after_reset = settled(*app, status_y0, h);
  XSetInputFocus(d, *window, RevertToParent, CurrentTime);
  const Shot focused = settled_window(*app, *window);
  EXPECT_TRUE(hold_key_until(d, XK_Up, NoSymbol, [&] {
    return window_shot().changed(focused, 0, s.y - 8, at.w, s.y + 8) > 20;
  })) << "Up did not move the slider";
  const bool rendered = wait_until([&] {
    const Shot shot = app->shot();
    return shot.valid() && shot.changed(status_after_reset, 0, status_y0, w, h) > 0;
  }, std::chrono::seconds(20));
  if (!rendered) save_artefact(app->shot(), 0, 0, w, h, std::string("up_no_render_") + param.artefact);
  EXPECT_TRUE(rendered) << "Up on the focused slider left the status line as it was";
  EXPECT_TRUE(app->app.running());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, XvfbPreRenderWindow,
    ::testing::Values(PreRenderWindowCase{ToolWindow::PreRenderColors, "Per-Channel Manipulations", "Red Gain",
                                          "pre_render_colors_window.png"},
                      PreRenderWindowCase{ToolWindow::PreRenderEffects, "Blur & Smooth", "Box Blur",
                                          "pre_render_effects_window.png"}),
    [](const auto& info) { return info.index == 0 ? std::string("PreRenderColors") : std::string("PreRenderEffects"); });

}  // namespace
}  // namespace quib
