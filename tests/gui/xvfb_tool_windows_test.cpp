// Opens the Conversion Controls, Render Styles and Postrender windows of the real program from the
// window picker, keeps a screenshot of each in the build folder, and steps a slider with Up.
// Where to click is found by drawing the same frames headless: same fonts, window size and layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

struct ToolWindowLayout {
  Point picker_button;
  ImRect window;
  std::optional<Point> slider;
};

std::optional<ToolWindowLayout> tool_window(HeadlessLayout& headless, ToolWindow window, IdPath slider) {
  const ToolWindowSpec& window_info = tool_window_spec(window);
  headless.ui.tap_key(headless.app, 'M', true);
  const std::optional<Point> button = headless.item(
      testing::top_popup_window(), {static_cast<int>(window), std::string(window_info.title).c_str()});
  if (!button) return std::nullopt;
  headless.ui.click(headless.app, ImVec2(static_cast<float>(button->x), static_cast<float>(button->y)));
  headless.ui.app_frame(headless.app);
  ImGuiWindow* frame = testing::find_tool_window(window_info);
  if (frame == nullptr) return std::nullopt;
  ToolWindowLayout layout{*button, frame->Rect(), std::nullopt};
  if (slider.size() > 0) {
    const std::string prefix = std::string(frame->Name) + "/" + std::string(window_info.scroll_id) + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->ParentWindow == frame && std::string(w->Name).rfind(prefix, 0) == 0)
        layout.slider = headless.item(w, slider);
  }
  return layout;
}

void save_window_shot(const AppUnderXvfb& running, const ImRect& rect, const std::string& name) {
  Shot(running.d(), running.x + static_cast<int>(rect.Min.x), running.y + static_cast<int>(rect.Min.y),
       static_cast<int>(rect.GetWidth()), static_cast<int>(rect.GetHeight()))
      .save_ppm((std::filesystem::current_path() / (name + ".ppm")).string());
}

TEST(XvfbToolWindows, EachOpensFromThePickerAndUpOnAFocusedSliderQueuesARender) {
  HeadlessLayout headless;
  const std::optional<ToolWindowLayout> controls =
      tool_window(headless, ToolWindow::ConversionControls, {"Columns", "##slider"});
  const std::optional<ToolWindowLayout> styles = tool_window(headless, ToolWindow::RenderStyles, {});
  const std::optional<ToolWindowLayout> post = tool_window(headless, ToolWindow::PostRender, {});
  ASSERT_TRUE(controls && controls->slider && styles && post)
      << "the headless layout lacks a window or slider";
  const std::optional<Point> image_menu = headless.item(testing::find_window("top_bar"), {"Image", "Image"});
  const std::optional<Point> load_image = headless.menu_item("Image", {"Load Image"});
  ASSERT_TRUE(image_menu && load_image);

  std::string skip, failure;
  std::optional<AppUnderXvfb> running = launch_app(skip, failure);
  if (!running && failure.empty()) GTEST_SKIP() << "No X server could be started: " << skip;
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  const int status_y0 = status_bar_top(*running);

  // A source image through the Load Image dialog, typed into its location field.
  std::string why;
  ASSERT_TRUE(load_image_through_dialog(*running, *image_menu, *load_image,
                                        write_test_bmp("quib_xvfb_tool_source.bmp"), why))
      << why;

  const auto open_from_picker = [&](const ToolWindowLayout& layout, const std::string& name) {
    XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
    const Shot before = settled(*running, 0, running->h);
    const Point b = layout.picker_button;
    EXPECT_TRUE(hold_key_until(d, XK_m, XK_Alt_L, [&] {
      return running->shot(b.x - 12, b.y - 6, b.x + 12, b.y + 6).changed(before, b.x - 12, b.y - 6, b.x + 12, b.y + 6) > 0;
    })) << "Alt+M did not open the window picker";
    running->click(b.x, b.y);
    const ImRect& r = layout.window;
    const int x0 = static_cast<int>(r.Min.x), y0 = static_cast<int>(r.Min.y);
    const int x1 = static_cast<int>(r.Max.x), y1 = static_cast<int>(r.Max.y);
    const int area = static_cast<int>(r.GetWidth() * r.GetHeight());
    const bool appeared = wait_until(
        [&] { return running->shot(x0, y0, x1, y1).changed(before, x0, y0, x1, y1) > area / 3; },
        std::chrono::seconds(20));
    EXPECT_TRUE(appeared) << name << " did not appear where it opens";
    settled(*running, 0, running->h);
    save_window_shot(*running, r, name);
  };

  open_from_picker(*controls, "tool_window_conversion_controls");
  // A click on the Columns slider focuses it (and moves it, which renders once); then Up adds a
  // column, so the finished render reports a different size on the status line. The status line
  // is taken once the click's own render has finished, or its completion would pass for Up's.
  running->click(controls->slider->x, controls->slider->y);
  XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
  const Shot clicked = settled(*running, status_y0, running->h);
  const bool rendered = hold_key_until(d, XK_Up, NoSymbol, [&] { return status_changed(*running, clicked); });
  if (!rendered)
    running->shot().save_ppm((std::filesystem::current_path() / "tool_window_up_failed.ppm").string());
  EXPECT_TRUE(rendered) << "Up on the focused Columns slider queued no render";
  save_window_shot(*running, controls->window, "tool_window_conversion_controls_after_up");

  open_from_picker(*styles, "tool_window_render_styles");
  open_from_picker(*post, "tool_window_postrender");
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib
