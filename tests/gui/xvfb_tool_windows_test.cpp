// Opens the Conversion Controls, Render Styles and Postrender windows of the real program from the
// window picker, keeps a screenshot of each among the tests' artefacts, and steps a slider with Up.
// Where to click is found by drawing the same frames headless: same fonts, window sizes and layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "xvfb_native_windows.h"

namespace quib {
namespace {

using namespace xvfb;

void save_window_shot(const AppUnderXvfb& running, Window w, const std::string& name) {
  settled_window(running, w).save_ppm(artefact_path(name + ".ppm"));
}

TEST(XvfbToolWindows, EachOpensFromThePickerAndUpOnAFocusedSliderQueuesARender) {
  NativeLayout headless;
  const std::optional<Point> image_menu = headless.item(testing::find_window("top_bar"), {"Image", "Image"});
  const std::optional<Point> load_image = headless.menu_item("Image", {"Load Image"});
  const std::optional<Point> controls_button = headless.picker_button(ToolWindow::ConversionControls);
  const std::optional<Point> styles_button = headless.picker_button(ToolWindow::RenderStyles);
  const std::optional<Point> post_button = headless.picker_button(ToolWindow::PostRender);
  headless.open(ToolWindow::ConversionControls);
  const std::optional<Point> columns = headless.tool_item(ToolWindow::ConversionControls, {"Columns", "##slider"});
  ASSERT_TRUE(image_menu && load_image) << "the Image menu was not found in-process";
  ASSERT_TRUE(controls_button && styles_button && post_button) << "the picker buttons were not found in-process";
  ASSERT_TRUE(columns) << "the Columns slider was not found in-process";

  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  const int status_y0 = status_bar_top(*running);

  // A source image through the Load Image dialog, typed into its location field.
  std::string why;
  ASSERT_TRUE(load_image_through_dialog(*running, *image_menu, *load_image,
                                        write_test_bmp("quib_xvfb_tool_source.bmp"), why))
      << why;

  const std::optional<Window> controls = choose_from_picker(*running, *controls_button, "Conversion Controls");
  ASSERT_TRUE(controls) << "Conversion Controls did not open from the picker";
  save_window_shot(*running, *controls, "tool_window_conversion_controls");
  // A click on the Columns slider focuses it (and moves it, which renders once); then Up adds a
  // column, so the finished render reports a different size on the status line.
  click_in(*running, *controls, *columns);
  const Shot clicked = settled(*running, status_y0, running->h);
  const bool rendered = hold_key_until(d, XK_Up, NoSymbol, [&] { return status_changed(*running, clicked); });
  if (!rendered)
    running->shot().save_ppm(artefact_path("tool_window_up_failed.ppm"));
  EXPECT_TRUE(rendered) << "Up on the focused Columns slider queued no render (see "
                        << artefact_path("tool_window_up_failed.ppm") << ")";
  save_window_shot(*running, *controls, "tool_window_conversion_controls_after_up");
  // Out of the picker's way, beside the main window.
  ASSERT_TRUE(move_window(d, *controls, running->w, 0));

  const std::optional<Window> styles = choose_from_picker(*running, *styles_button, "Render Styles");
  ASSERT_TRUE(styles) << "Render Styles did not open from the picker";
  save_window_shot(*running, *styles, "tool_window_render_styles");
  ASSERT_TRUE(move_window(d, *styles, running->w - 60, 400));
  const std::optional<Window> post = choose_from_picker(*running, *post_button, "Postrender");
  ASSERT_TRUE(post) << "Postrender did not open from the picker";
  save_window_shot(*running, *post, "tool_window_postrender");
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib
