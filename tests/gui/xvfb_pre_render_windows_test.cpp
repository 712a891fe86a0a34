// Opens the Pre-Render Colors and Pre-Render Effects windows of the real program from the window
// picker, keeps a screenshot of each in the build folder, and steps a slider of each with Up, which
// renders the loaded image again.

#include <gtest/gtest.h>

// Ours before X11's, whose macros (None, Status) would clash with our names.
#include "imgui_harness.h"
#include "tests/app/shell_test_support.h"
#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

// Where the windows open and their widgets lie: the same frames run in-process on a display of the
// window's size, so the layout is the one the real window draws.
struct ToolWindowLayout {
  ImVec2 picker_button;
  ImVec2 section_header;
  ImVec2 slider;
  ImRect window;
};

ToolWindowLayout tool_window_layout(ToolWindow which, const char* section, const char* slider) {
  testing::ImGuiHarness ui;
  QuibApp app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()});
  ToolWindowLayout layout;
  ui.app_frame(app);
  ui.tap_key(app, 'M', true);
  const ToolWindowSpec& window_info = tool_window_spec(which);
  if (ImGuiWindow* picker = testing::top_popup_window()) {
    const ImGuiID id = testing::ImGuiHarness::item_id(picker, {static_cast<int>(which), std::string(window_info.title).c_str()});
    layout.picker_button = ui.find_item(app, id, picker->Rect(), 3.0f).value_or(ImVec2());
  }
  app.window_picker_open = false;
  app.is_open(which) = true;
  ui.app_frame(app);
  ui.app_frame(app);
  ImGuiWindow* window = testing::find_tool_window(window_info);
  ImGuiWindow* scroll = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).find("/" + std::string(window_info.scroll_id) + "_") != std::string::npos) scroll = w;
  if (window == nullptr || scroll == nullptr) return layout;
  layout.window = window->Rect();
  layout.section_header = ui.find_item(app, testing::ImGuiHarness::item_id(scroll, {section}), scroll->Rect()).value_or(ImVec2());
  scroll->StateStorage.SetInt(testing::ImGuiHarness::item_id(scroll, {section}), 1);
  ui.app_frame(app);
  ImRect area = scroll->Rect();
  area.Max.x = area.Min.x + 200.0f;
  layout.slider = ui.find_item(app, testing::ImGuiHarness::item_id(scroll, {slider}), area, 4.0f).value_or(ImVec2());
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
  ASSERT_NE(layout.picker_button.x, 0.0f) << "the picker button was not found in-process";
  ASSERT_NE(layout.slider.x, 0.0f) << "the slider was not found in-process";

  HeadlessLayout menus;
  const std::optional<Point> image_menu = menus.item(testing::find_window("top_bar"), {"Image", "Image"});
  const std::optional<Point> load_image = menus.menu_item("Image", {"Load Image"});
  ASSERT_TRUE(image_menu && load_image) << "the Image menu was not found in-process";

  std::string skip, failure;
  std::optional<AppUnderXvfb> app = launch_app(skip, failure);
  if (!app && failure.empty()) GTEST_SKIP() << "No X server could be started: " << skip;
  ASSERT_TRUE(app) << failure;
  Display* d = app->d();
  const int w = app->w, h = app->h;
  std::string why;
  ASSERT_TRUE(load_image_through_dialog(*app, *image_menu, *load_image,
                                        write_test_bmp("quib_xvfb_pre_render_source.bmp"), why))
      << why;
  const Shot before = settled(*app, 0, h);

  XSetInputFocus(d, app->window, RevertToParent, CurrentTime);
  XTestFakeMotionEvent(d, -1, app->x + w / 2, app->y + h / 2, CurrentTime);
  XSync(d, False);
  const Point button{static_cast<int>(layout.picker_button.x), static_cast<int>(layout.picker_button.y)};
  ASSERT_TRUE(hold_key_until(d, XK_m, XK_Alt_L, [&] {
    return app->shot(button.x - 12, button.y - 6, button.x + 12, button.y + 6)
               .changed(before, button.x - 12, button.y - 6, button.x + 12, button.y + 6) > 0;
  })) << "Alt+M did not open the window picker";
  app->click(button.x, button.y);

  const ImRect& r = layout.window;
  const int x0 = static_cast<int>(r.Min.x), y0 = static_cast<int>(r.Min.y);
  const int x1 = std::min(static_cast<int>(r.Max.x), w), y1 = std::min(static_cast<int>(r.Max.y), h);
  const bool opened = wait_until([&] {
    const Shot shot = app->shot(x0, y0, x1, y1);
    return shot.valid() && shot.changed(before, x0, y0, x1, y1) > (x1 - x0) * (y1 - y0) / 10;
  }, std::chrono::seconds(15));
  save_artefact(app->shot(x0, y0, x1, y1), x0, y0, x1, y1, param.artefact);
  ASSERT_TRUE(opened) << "the window did not open from the picker (see " << param.artefact << ")";

  // Expand the section and focus its first slider with a click (which moves it and renders). Alt+R
  // then puts the reset's messages on the status line and leaves the slider focused; Up steps it
  // from its default: the value beside the track is redrawn and the window's own render replaces
  // the reset's messages. Each step starts once the renders of the one before have finished, so a
  // late completion message is never taken for the next step's.
  const Shot collapsed = settled(*app, 0, h);
  app->click(static_cast<int>(layout.section_header.x), static_cast<int>(layout.section_header.y));
  ASSERT_TRUE(click_when_drawn(*app, collapsed, Point{static_cast<int>(layout.slider.x), static_cast<int>(layout.slider.y)}))
      << "the section did not open";
  XSetInputFocus(d, app->window, RevertToParent, CurrentTime);
  const Shot clicked = settled(*app, 0, h);
  ASSERT_TRUE(hold_key_until(d, XK_r, XK_Alt_L, [&] { return status_changed(*app, clicked); }))
      << "Alt+R did not change the status line";
  const Shot focused = settled(*app, 0, h);
  const int row_y = static_cast<int>(layout.slider.y);
  EXPECT_TRUE(hold_key_until(d, XK_Up, NoSymbol, [&] {
    const Shot shot = app->shot(x0, row_y - 8, x1, row_y + 8);
    return shot.valid() && shot.changed(focused, x0, row_y - 8, x1, row_y + 8) > 20;
  })) << "Up did not move the slider";
  const bool rendered = wait_until([&] { return status_changed(*app, focused); }, std::chrono::seconds(20));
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
