#pragma once
// Where the real program's widgets lie, found by drawing the same frames headless (same fonts,
// window size and layout), and the steps several Xvfb tests share: loading an image through the
// real Load Image dialog.

// Ours before X11's, whose macros (None, Status) would clash with our names.
#include "imgui_harness.h"
#include "quibapp/export/png_export.h"
#include "tool_window_test_support.h"
#include "xvfb_support.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

namespace quib::xvfb {

struct Point {
  int x = 0, y = 0;
};

// A point inside an item, a few points in from where the pointer first hovers it.
inline Point inside(ImVec2 at) { return {static_cast<int>(at.x) + 10, static_cast<int>(at.y) + 5}; }

using IdPath = std::initializer_list<std::variant<const char*, int>>;

struct HeadlessLayout {
  explicit HeadlessLayout(RenderJob job = test::silent_render_job())
      : app(QuibAppStartup{{}, std::nullopt, std::move(job)}) {
    ui.app_frame(app);
  }

  std::optional<Point> item(ImGuiWindow* window, IdPath path) {
    if (window == nullptr) return std::nullopt;
    const std::optional<ImVec2> at =
        ui.find_item(app, testing::ImGuiHarness::item_id(window, path), window->Rect(), 4.0f);
    if (!at) return std::nullopt;
    return inside(*at);
  }

  // An item of a top-bar menu: clicks the menu open, finds the item and closes the menu again.
  std::optional<Point> menu_item(const char* menu, IdPath path) {
    const std::optional<Point> opener = item(testing::find_window("top_bar"), {menu, menu});
    if (!opener) return std::nullopt;
    ui.click(app, ImVec2(static_cast<float>(opener->x), static_cast<float>(opener->y)));
    ui.app_frame(app);
    const std::optional<Point> found = item(testing::top_popup_window(), path);
    ui.tap_key(app, testing::KEY_ESCAPE);
    return found;
  }

  testing::ImGuiHarness ui;
  QuibApp app;
};

// The crop of a screenshot as a PNG among the tests' artefacts (artefact_path).
inline void save_artefact(const Shot& shot, int x0, int y0, int x1, int y1, const std::string& name) {
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(x1 - x0);
  image.height = static_cast<std::uint32_t>(y1 - y0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = shot.at(x, y);
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                                           static_cast<std::uint8_t>(p.b), 255});
    }
  const Result<std::vector<std::uint8_t>> png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  std::ofstream(artefact_path(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.value().data()), static_cast<std::streamsize>(png.value().size()));
}

// The rows [y0, y1) once the program has come to rest: everything sent so far handled, every frame
// drawn and any render it started finished. Resting is read from the CPU time of the program and
// the server, so a render still running on a crowded machine is waited for, not mistaken for a
// screen that stopped changing.
inline Shot settled(const AppUnderXvfb& running, int y0, int y1) {
  EXPECT_TRUE(running.wait_idle()) << "the program never came to rest";
  return running.shot(0, y0, running.w, y1);
}

// Clicks `p` once something new is drawn around it (compared with `before`): the menu, popup or
// section that the previous click or key opens may take a while to appear on a loaded machine.
inline bool click_when_drawn(const AppUnderXvfb& running, const Shot& before, Point p) {
  const int x0 = std::max(p.x - 12, 0), y0 = std::max(p.y - 6, 0);
  const int x1 = std::min(p.x + 12, running.w), y1 = std::min(p.y + 6, running.h);
  const bool drawn = wait_until(
      [&] {
        const Shot s = running.shot(x0, y0, x1, y1);
        return s.valid() && s.changed(before, x0, y0, x1, y1) > 0;
      },
      std::chrono::seconds(20));
  if (drawn) running.click(p.x, p.y);
  return drawn;
}

// The status line's region changed against `before`.
inline bool status_changed(const AppUnderXvfb& running, const Shot& before) {
  const int y0 = running.h - static_cast<int>(STATUS_BAR_POINTS);
  const Shot s = running.shot(0, y0, running.w, running.h);
  return s.valid() && s.changed(before, 0, y0, running.w, running.h) > 0;
}

inline int status_bar_top(const AppUnderXvfb& running) {
  return running.h - static_cast<int>(STATUS_BAR_POINTS);
}

// Waits for a GTK dialog of the given title and gives it the keyboard; absent if none appeared.
inline std::optional<Window> wait_for_dialog(const AppUnderXvfb& running, const char* title) {
  Display* d = running.d();
  std::optional<Window> dialog;
  if (!wait_until([&] { return (dialog = find_window_named(d, DefaultRootWindow(d), title)).has_value(); },
                  std::chrono::seconds(20)))
    return std::nullopt;
  // GTK maps the window before its widgets take keys: the program has set it up once it rests.
  running.wait_idle();
  XSetInputFocus(d, *dialog, RevertToParent, CurrentTime);
  return dialog;
}

// Presses Return until the dialog has gone (its location field may first close a completion list).
inline void confirm_dialog(const AppUnderXvfb& running, const char* title) {
  Display* d = running.d();
  running.wait_idle();  // the dialog has taken what was typed
  for (int i = 0; i < 3 && find_window_named(d, DefaultRootWindow(d), title); ++i) tap_key(running, XK_Return);
}

// Image menu -> Load Image -> the path typed into the dialog's location field. True once the
// status line has changed; `why` says what went wrong otherwise. On a loaded machine a click may
// reach the program between two frames and be missed, so the menu is tried up to three times.
inline bool load_image_through_dialog(const AppUnderXvfb& running, Point image_menu, Point load_image,
                                      const std::filesystem::path& source, std::string& why) {
  Display* d = running.d();
  const int status_y0 = status_bar_top(running);
  const Shot before = settled(running, status_y0, running.h);
  bool dialog = false;
  int menus_opened = 0;
  for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
    const Shot menu_closed = settled(running, 0, running.h);
    running.click(image_menu.x, image_menu.y);
    const bool menu = click_when_drawn(running, menu_closed, load_image);
    menus_opened += menu ? 1 : 0;
    dialog = menu && wait_for_dialog(running, "Load Image");
    if (!dialog) tap_key(running, XK_Escape);  // closes the menu if it is still open
  }
  if (!dialog) {
    running.shot().save_ppm(artefact_path("load_dialog_failed.ppm"));
    why = "the Load Image dialog did not appear; the Image menu opened " + std::to_string(menus_opened) +
          " of 3 times (see " + artefact_path("load_dialog_failed.ppm").string() + ")";
    return false;
  }
  tap_key(running, XK_l, true);
  type_text(d, source.string());
  confirm_dialog(running, "Load Image");
  const bool loaded = wait_until([&] { return status_changed(running, before); }, std::chrono::seconds(20));
  if (!loaded) {
    Shot(d, 0, 0, 1920, 1080).save_ppm(artefact_path("load_image_failed.ppm"));
    why = "loading the image changed nothing on the status line (see " +
          artefact_path("load_image_failed.ppm").string() + ")";
  }
  return loaded;
}

}  // namespace quib::xvfb
