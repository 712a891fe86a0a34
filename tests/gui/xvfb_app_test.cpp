// Starts the real quibsolvanta binary on a private Xvfb server with Mesa's software OpenGL, looks at
// what it draws and sends it keys through XTest.

#include <gtest/gtest.h>

#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

TEST(XvfbApp, DrawsTheThemeWaitsWhenIdleAndOpensTheWindowPickerOnAltM) {
  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  EXPECT_EQ(running->w, 1560);
  EXPECT_EQ(running->h, 980);
  Display* d = running->d();
  const int wx = running->x, wy = running->y, w = running->w, h = running->h;

  const Shot first(d, wx, wy, w, h);
  const int area = w * h;
  EXPECT_GT(first.count(PANEL), area / 20) << "panel background";
  EXPECT_GT(first.count(SURFACE), area / 3) << "empty panes and status bar";
  EXPECT_GT(first.count(CYAN, 0, 0, 200, 40, 8), 20) << "the cyan half of the title";
  EXPECT_GT(first.count(PINK, 0, 0, 400, 40, 8), 20) << "the pink half of the title and the mode chip";
  // The whole window is drawn: the status bar runs to the right edge and the preview pane's panel
  // reaches it too.
  EXPECT_GT(first.count(SURFACE, w - 40, h - 20, w, h - 14), 40 * 6 / 2) << "the status bar stops short";
  EXPECT_GT(first.count(SURFACE, w - 60, h / 2 - 20, w - 20, h / 2 + 20), 40 * 40 / 2) << "the preview pane stops short";
  save_artefact(first, 0, 0, w, h, "main_window.png");

  // Idle: once the first frames are drawn, the loop sleeps until input arrives. Measured over two
  // seconds of a program that is still running and whose CPU time can be read at all (its first
  // frames took some), so a dead or unreadable process cannot pass for an idle one.
  EXPECT_TRUE(running->wait_idle()) << "the window never came to rest";
  const long before = cpu_ticks(running->app.pid());
  ASSERT_GT(before, 0) << "no CPU time could be read for the program";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long idle_ticks = cpu_ticks(running->app.pid()) - before;
  ASSERT_TRUE(running->app.running()) << "the program ended while it was measured";
  EXPECT_LT(idle_ticks, sysconf(_SC_CLK_TCK) / 5) << "an idle window used CPU";

  // Alt+M: the window picker drops down from the top middle, a raised box with its cyan "Windows"
  // header over the panes.
  const int picker_x0 = std::max(w / 2 - 110, 16);
  XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
  XTestFakeMotionEvent(d, -1, wx + w / 2, wy + h / 2, CurrentTime);
  XSync(d, False);
  const auto picker_shown = [&](const Shot& shot) {
    return shot.valid() && shot.changed(first, picker_x0, 50, picker_x0 + 200, 150) > 200 * 100 / 2 &&
           shot.count(CYAN, picker_x0, 46, picker_x0 + 220, 80, 24) > 10;
  };
  const bool opened =
      hold_key_until(d, XK_m, XK_Alt_L, [&] { return picker_shown(running->shot(picker_x0, 46, picker_x0 + 220, 150)); });
  if (!opened) Shot(d, wx, wy, w, h).save_ppm(artefact_path("alt_m_no_picker.ppm"));
  EXPECT_TRUE(opened) << "Alt+M did not open the window picker (see " << artefact_path("alt_m_no_picker.ppm") << ")";
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib
