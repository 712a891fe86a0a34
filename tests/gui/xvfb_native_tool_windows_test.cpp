// The tool windows of the real program are native windows: chosen in the window picker, each opens
// as a top-level X11 window with its title and inner size, placed over the main window; choosing it
// again raises it where the user left it; the window manager's close request closes it, and it
// opens over the main window again when chosen next.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "xvfb_native_windows.h"

namespace quib {
namespace {

using namespace xvfb;

// Where a window opens over a main window whose outer rectangle is (x, y, w, h) on a 1920 x 1080
// screen: centred on it, moved by its offset, kept on the screen.
Placement expected_spawn(const ToolWindowTraits& traits, int x, int y, int w, int h) {
  const int width = static_cast<int>(traits.inner_size.x), height = static_cast<int>(traits.inner_size.y);
  int left = x + w / 2 - width / 2 + static_cast<int>(traits.spawn_offset.x);
  int top = y + h / 2 - height / 2 + static_cast<int>(traits.spawn_offset.y);
  left = std::clamp(left, 0, std::max(1920 - width, 0));
  top = std::clamp(top, 0, std::max(1080 - height, 0));
  return {left, top, width, height};
}

struct Session {
  AppUnderXvfb& running;
  std::array<Point, TOOL_WINDOW_COUNT> buttons;

  Display* d() const { return running.d(); }

  std::optional<Window> choose(ToolWindow window) {
    return choose_from_picker(running, buttons[static_cast<std::size_t>(window)],
                              std::string(tool_window_traits(window).title));
  }

  bool close(Window w, const std::string& title) {
    request_close(d(), w);
    return wait_until([&] { return !top_level_named(d(), title); }, std::chrono::seconds(20));
  }

  bool move_main(int x, int y) {
    if (!move_window(d(), running.window, x, y)) return false;
    running.x = x;
    running.y = y;
    return true;
  }
};

TEST(XvfbNativeToolWindows, EachOpensAsATopLevelWindowOverTheMainWindowAndKeepsWhereTheUserMovedIt) {
  NativeLayout layout;
  std::array<Point, TOOL_WINDOW_COUNT> buttons{};
  for (const ToolWindowTraits& traits : TOOL_WINDOWS) {
    const std::optional<Point> b = layout.picker_button(traits.window);
    ASSERT_TRUE(b) << traits.title << ": no picker button in-process";
    buttons[static_cast<std::size_t>(traits.window)] = *b;
  }

  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  Session session{*running, buttons};
  // Centred on the screen, as a desktop would place it.
  ASSERT_TRUE(session.move_main((1920 - running->w) / 2, (1080 - running->h) / 2));
  ASSERT_EQ(running->w, 1560);
  ASSERT_EQ(running->h, 980);

  for (const ToolWindowTraits& traits : TOOL_WINDOWS) {
    SCOPED_TRACE(traits.title);
    const std::string title(traits.title);
    const Placement spawn = expected_spawn(traits, running->x, running->y, running->w, running->h);
    const std::optional<Window> opened = session.choose(traits.window);
    ASSERT_TRUE(opened) << "no top-level window named " << title << " appeared";
    EXPECT_NE(*opened, running->window);
    EXPECT_EQ(placement_of(d, *opened), spawn);
    // One application to the desktop: the class the desktop entry's StartupWMClass names.
    EXPECT_EQ(window_class(d, *opened), "quibSolvanta");
    EXPECT_EQ(window_class(d, running->window), "quibSolvanta");
    if (traits.window == ToolWindow::ConversionControls) {
      // Its centre 64 points left of and 36 above the main window's centre (960, 540).
      EXPECT_EQ(placement_of(d, *opened), (Placement{960 - 64 - 180, 540 - 36 - 310, 360, 620}));
    }

    // The user moves it aside (off the picker); choosing it again raises it there.
    const int aside_x = 1760, aside_y = 20 + 40 * static_cast<int>(traits.window);
    ASSERT_TRUE(move_window(d, *opened, aside_x, aside_y));
    const std::optional<Window> again = session.choose(traits.window);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *opened) << "choosing an open window opens no second one";
    EXPECT_TRUE(wait_until([&] { return has_focus(d, *opened); }, std::chrono::seconds(20)))
        << "choosing it again gave it no focus";
    const Placement kept = placement_of(d, *opened);
    EXPECT_EQ(kept.x, aside_x);
    EXPECT_EQ(kept.y, aside_y);

    // Closed by the window manager's request, then chosen again: over the main window once more.
    ASSERT_TRUE(session.close(*opened, title)) << "the close request did not close it";
    const std::optional<Window> reopened = session.choose(traits.window);
    ASSERT_TRUE(reopened) << "it did not open again";
    EXPECT_EQ(placement_of(d, *reopened), spawn);
    ASSERT_TRUE(session.close(*reopened, title));
  }

  // Over a main window that reaches past the screen's right and bottom edges the window stays on
  // the screen.
  ASSERT_TRUE(session.move_main(1200, 400));
  const std::optional<Window> clamped = session.choose(ToolWindow::ConversionControls);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(placement_of(d, *clamped), (Placement{1920 - 360, 1080 - 620, 360, 620}));
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib

namespace quib {
namespace {

using namespace xvfb;

// The settings folder's UI state file as it was before the test, put back afterwards: the test
// changes the interface zoom, which the program saves at once.
class UiStateFileGuard {
 public:
  UiStateFileGuard() {
    if (std::filesystem::exists(path_)) {
      std::ifstream in(path_, std::ios::binary);
      saved_ = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  ~UiStateFileGuard() {
    std::error_code ignored;
    if (saved_) {
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << *saved_;
    } else {
      std::filesystem::remove(path_, ignored);
    }
  }
  UiStateFileGuard(const UiStateFileGuard&) = delete;
  UiStateFileGuard& operator=(const UiStateFileGuard&) = delete;

 private:
  std::filesystem::path path_ = std::filesystem::path(QUIB_SOURCE_DIR) / "presets" / "ui_state.json";
  std::optional<std::string> saved_;
};

TEST(XvfbNativeToolWindows, AnInterfaceZoomChangeRescalesAnOpenToolWindow) {
  NativeLayout layout;
  const std::optional<Point> button = layout.picker_button(ToolWindow::ConversionControls);
  const std::optional<Point> view_menu = layout.item(testing::find_window("top_bar"), {"View", "View"});
  const std::optional<Point> scale = layout.menu_item("View", {"Scale"});
  ASSERT_TRUE(button && view_menu && scale) << "the picker button or the View menu's Scale slider was not found";

  const UiStateFileGuard ui_state;
  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  const std::optional<Window> controls = choose_from_picker(*running, *button, "Conversion Controls");
  ASSERT_TRUE(controls);
  ASSERT_EQ(placement_of(d, *controls),
            expected_spawn(tool_window_traits(ToolWindow::ConversionControls), running->x, running->y, running->w, running->h));
  // Out of the View menu's way.
  ASSERT_TRUE(move_window(d, *controls, 1200, 300));

  // A click on the Scale slider sets the zoom from where it lands.
  // On a loaded machine a click may fall between two frames and be missed: the menu is tried up to
  // three times.
  bool menu_opened = false;
  for (int attempt = 0; attempt < 3 && !menu_opened; ++attempt) {
    const Shot closed = settled(*running, 0, 200);
    running->click(view_menu->x, view_menu->y);
    menu_opened = click_when_drawn(*running, closed, *scale);
    if (!menu_opened) tap_key(*running, XK_Escape);
  }
  ASSERT_TRUE(menu_opened) << "the View menu did not open";
  ASSERT_TRUE(wait_until([&] { return placement_of(d, *controls).w != 360; }, std::chrono::seconds(20)))
      << "the tool window kept its size";
  // Its final size: a program at rest resizes nothing more.
  ASSERT_TRUE(running->wait_idle()) << "the program never came to rest";
  const Placement scaled = placement_of(d, *controls);
  const float zoom = static_cast<float>(scaled.w) / 360.0f;
  EXPECT_GE(zoom, 0.85f - 0.01f);
  EXPECT_LE(zoom, 1.75f + 0.01f);
  EXPECT_NEAR(scaled.h, 620.0f * zoom, 2.0f) << "its size in points is kept";
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(d, *controls, &hints, &supplied), 0);
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_NEAR(hints.min_width, 320.0f * zoom, 2.0f);
  EXPECT_NEAR(hints.min_height, 260.0f * zoom, 2.0f);
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib
