// Opens the Conversion Controls, Render Styles and Postrender windows of the real program from the
// window picker, keeps a screenshot of each in the build folder, and steps a slider with Up.
// Where to click is found by drawing the same frames headless: same fonts, window size and layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "imgui_harness.h"
#include "tool_window_test_support.h"
#include "xvfb_support.h"

namespace quib {
namespace {

using namespace xvfb;
using testing::ImGuiHarness;

// An 8 x 8 24-bit BMP with a gradient, the smallest source the program loads.
std::filesystem::path write_source_bmp() {
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / "quib_xvfb_tool_source.bmp";
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
  };
  out << "BM";
  u32(54 + 8 * 8 * 3);
  u32(0);
  u32(54);
  u32(40);
  u32(8);
  u32(8);
  u16(1);
  u16(24);
  for (std::uint32_t v : {0u, 8u * 8u * 3u, 2835u, 2835u, 0u, 0u}) u32(v);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) out.put(static_cast<char>(x * 32)).put(static_cast<char>(y * 32)).put('\x80');
  return path;
}

struct Point {
  int x = 0, y = 0;
};

// Points inside the items the test clicks, a few points in from where the pointer first hovers them.
Point inside(const std::optional<ImVec2>& at) {
  return {static_cast<int>(at->x) + 10, static_cast<int>(at->y) + 5};
}

struct ToolWindowLayout {
  Point picker_button;
  ImRect window;
  std::optional<Point> slider;
};

struct HeadlessLayout {
  HeadlessLayout() : app(QuibAppStartup{{}, std::nullopt, test::silent_render_job()}) { ui.app_frame(app); }

  std::optional<Point> item(ImGuiWindow* window, std::initializer_list<std::variant<const char*, int>> path) {
    if (window == nullptr) return std::nullopt;
    const std::optional<ImVec2> at =
        ui.find_item(app, ImGuiHarness::item_id(window, path), window->Rect(), 4.0f);
    if (!at) return std::nullopt;
    return inside(at);
  }

  std::optional<ToolWindowLayout> tool_window(ToolWindow window,
                                              std::initializer_list<std::variant<const char*, int>> slider) {
    const ToolWindowSpec& window_info = tool_window_spec(window);
    ui.tap_key(app, 'M', true);
    const std::optional<Point> button =
        item(testing::top_popup_window(), {static_cast<int>(window), std::string(window_info.title).c_str()});
    if (!button) return std::nullopt;
    ui.click(app, ImVec2(static_cast<float>(button->x), static_cast<float>(button->y)));
    ui.app_frame(app);
    ImGuiWindow* frame = testing::find_tool_window(window_info);
    if (frame == nullptr) return std::nullopt;
    ToolWindowLayout layout{*button, frame->Rect(), std::nullopt};
    if (slider.size() > 0) {
      const std::string prefix = std::string(frame->Name) + "/" + std::string(window_info.scroll_id) + "_";
      for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ParentWindow == frame && std::string(w->Name).rfind(prefix, 0) == 0)
          layout.slider = item(w, slider);
    }
    return layout;
  }

  ImGuiHarness ui;
  QuibApp app;
};

// Screenshots every 300 ms until two in a row agree on the region; that last one.
Shot settled(const AppUnderXvfb& running, int y0, int y1) {
  std::optional<Shot> last;
  for (int i = 0; i < 40; ++i) {
    Shot shot = running.shot();
    if (last && shot.changed(*last, 0, y0, running.w, y1) == 0) return shot;
    last = std::move(shot);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return *last;
}

void save_window_shot(const AppUnderXvfb& running, const ImRect& rect, const std::string& name) {
  Shot(running.d(), running.x + static_cast<int>(rect.Min.x), running.y + static_cast<int>(rect.Min.y),
       static_cast<int>(rect.GetWidth()), static_cast<int>(rect.GetHeight()))
      .save_ppm((std::filesystem::current_path() / (name + ".ppm")).string());
}

TEST(XvfbToolWindows, EachOpensFromThePickerAndUpOnAFocusedSliderQueuesARender) {
  HeadlessLayout headless;
  const std::optional<ToolWindowLayout> controls =
      headless.tool_window(ToolWindow::ConversionControls, {"Columns", "##slider"});
  const std::optional<ToolWindowLayout> styles = headless.tool_window(ToolWindow::RenderStyles, {});
  const std::optional<ToolWindowLayout> post = headless.tool_window(ToolWindow::PostRender, {});
  ASSERT_TRUE(controls && controls->slider && styles && post)
      << "the headless layout lacks a window or slider";
  ImGuiWindow* top = testing::find_window("top_bar");
  const std::optional<Point> image_menu = headless.item(top, {"Image", "Image"});
  ASSERT_TRUE(image_menu);
  headless.ui.click(headless.app,
                    ImVec2(static_cast<float>(image_menu->x), static_cast<float>(image_menu->y)));
  headless.ui.app_frame(headless.app);
  const std::optional<Point> load_image = headless.item(testing::top_popup_window(), {"Load Image"});
  ASSERT_TRUE(load_image);

  std::string skip, failure;
  std::optional<AppUnderXvfb> running = launch_app(skip, failure);
  if (!running && failure.empty()) GTEST_SKIP() << "No X server could be started: " << skip;
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  const int status_y0 = running->h - static_cast<int>(STATUS_BAR_POINTS);

  // A source image through the Load Image dialog, typed into its location field.
  const std::filesystem::path source = write_source_bmp();
  const Shot before_load = settled(*running, status_y0, running->h);
  running->click(image_menu->x, image_menu->y);
  running->click(load_image->x, load_image->y);
  std::optional<Window> dialog;
  ASSERT_TRUE(wait_until(
      [&] { return (dialog = find_window_named(d, DefaultRootWindow(d), "Load Image")).has_value(); },
      std::chrono::seconds(20)))
      << "the Load Image dialog did not appear";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  XSetInputFocus(d, *dialog, RevertToParent, CurrentTime);
  tap_key(d, XK_l, true);
  type_text(d, source.string());
  // The location field may first take a Return to close its completion list.
  for (int i = 0; i < 3 && find_window_named(d, DefaultRootWindow(d), "Load Image"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    tap_key(d, XK_Return);
  }
  const bool loaded = wait_until(
      [&] { return running->shot().changed(before_load, 0, status_y0, running->w, running->h) > 0; },
      std::chrono::seconds(20));
  if (!loaded)
    Shot(d, 0, 0, 1920, 1080)
        .save_ppm((std::filesystem::current_path() / "tool_window_load_failed.ppm").string());
  ASSERT_TRUE(loaded) << "loading the image changed nothing on the status line";

  const auto open_from_picker = [&](const ToolWindowLayout& layout, const std::string& name) {
    XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
    const Shot before = settled(*running, 0, running->h);
    tap_alt(d, XK_m);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    running->click(layout.picker_button.x, layout.picker_button.y);
    const Shot after = settled(*running, 0, running->h);
    const ImRect& r = layout.window;
    const int area = static_cast<int>(r.GetWidth() * r.GetHeight());
    EXPECT_GT(after.changed(before, static_cast<int>(r.Min.x), static_cast<int>(r.Min.y),
                            static_cast<int>(r.Max.x), static_cast<int>(r.Max.y)),
              area / 3)
        << name << " did not appear where it opens";
    save_window_shot(*running, r, name);
  };

  open_from_picker(*controls, "tool_window_conversion_controls");
  // A click on the Columns slider focuses it (and moves it, which renders once); then Up adds a
  // column, so the finished render reports a different size on the status line.
  running->click(controls->slider->x, controls->slider->y);
  XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
  const Shot clicked = settled(*running, status_y0, running->h);
  tap_key(d, XK_Up);
  const bool rendered =
      wait_until([&] { return running->shot().changed(clicked, 0, status_y0, running->w, running->h) > 0; },
                 std::chrono::seconds(20));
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
