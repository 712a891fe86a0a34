// The global shortcuts of the real binary: a press and release faster than a frame still counts.

#include <gtest/gtest.h>

#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

TEST(XvfbShortcuts, AQuickAltMBetweenTwoFramesOpensTheWindowPicker) {
  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  const int w = running->w;
  const Shot first = settled(*running, 0, running->h);
  XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
  XSync(d, False);

  // Alt down, M down and up, Alt up, delivered together: the program sees all four events before its
  // next frame, so only the key events can tell it that M was pressed.
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode m = XKeysymToKeycode(d, XK_m);
  XTestFakeKeyEvent(d, alt, True, CurrentTime);
  XTestFakeKeyEvent(d, m, True, CurrentTime);
  XTestFakeKeyEvent(d, m, False, CurrentTime);
  XTestFakeKeyEvent(d, alt, False, CurrentTime);
  XSync(d, False);

  const int picker_x0 = std::max(w / 2 - 110, 16);
  const bool opened = wait_until(
      [&] {
        const Shot shot = running->shot();
        return shot.valid() && shot.changed(first, picker_x0, 50, picker_x0 + 200, 150) > 200 * 100 / 2 &&
               shot.count(CYAN, picker_x0, 46, picker_x0 + 220, 80, 24) > 10;
      },
      std::chrono::seconds(20));
  if (!opened) running->shot().save_ppm(artefact_path("quick_alt_m_lost.ppm"));
  EXPECT_TRUE(opened) << "a quick Alt+M was lost (see " << artefact_path("quick_alt_m_lost.ppm") << ")";
}

}  // namespace
}  // namespace quib
