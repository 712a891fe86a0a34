#pragma once
// The tool windows of the real program are top-level X11 windows of their own. Where their widgets
// lie is found by drawing the same frames headless, each tool window in a context of its own with a
// display of the window's size, as the program draws them; and the X11 side: finding such a window,
// its place on the screen, clicking in it, and the window manager's close request.

#include "headless_tool_windows.h"
#include "xvfb_layout.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace quib::xvfb {

struct NativeLayout : HeadlessLayout {
  explicit NativeLayout(RenderJob job = test::silent_render_job())
      : HeadlessLayout(std::move(job)), host(ImGui::GetIO().Fonts) {
    ui.view.native_windows = &host;
  }

  // A window's button in the window picker, in main window coordinates.
  std::optional<Point> picker_button(ToolWindow window) {
    ui.tap_key(app, 'M', true);
    const std::optional<Point> found = item(
        testing::top_popup_window(), {static_cast<int>(window), std::string(tool_window_traits(window).title).c_str()});
    ui.tap_key(app, testing::KEY_ESCAPE);
    app.window_picker_open = false;
    ui.app_frame(app);
    return found;
  }

  // Opens a tool window headless and lets it settle.
  void open(ToolWindow window) {
    app.is_open(window) = true;
    ui.app_frame(app);
    ui.app_frame(app);
  }

  // The window's scroll area, in its own context.
  ImGuiWindow* scroll_area(ToolWindow window) {
    const ToolWindowTraits& traits = tool_window_traits(window);
    return testing::in_context(host.context(window), [&]() -> ImGuiWindow* {
      const std::string infix = "/" + std::string(traits.scroll_id) + "_";
      for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find(infix) != std::string::npos) return w;
      return nullptr;
    });
  }

  // Moves the tool window's pointer over `area` until the item `path` of its scroll area is
  // hovered; that point, in the tool window's coordinates.
  std::optional<Point> tool_item(ToolWindow window, IdPath path, std::optional<ImRect> area = std::nullopt,
                                 float step = 4.0f) {
    ImGuiContext* context = host.context(window);
    ImGuiWindow* scroll = scroll_area(window);
    if (context == nullptr || scroll == nullptr) return std::nullopt;
    const ImGuiID id = testing::ImGuiHarness::item_id(scroll, path);
    const ImRect r = area.value_or(scroll->Rect());
    for (float y = r.Min.y + 1.0f; y < r.Max.y; y += step)
      for (float x = r.Min.x + 1.0f; x < r.Max.x; x += step * 4.0f) {
        testing::in_context(context, [&] { ImGui::GetIO().MousePos = ImVec2(x, y); });
        ui.app_frame(app);
        if (testing::in_context(context, [] { return ImGui::GetCurrentContext()->HoveredId; }) == id)
          return inside(ImVec2(x, y));
      }
    return std::nullopt;
  }

  testing::HeadlessToolWindows host;
};

// While it lives, X errors are ignored instead of ending the test: a tool window can be destroyed
// between listing the windows and asking one of them for its name or place.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display* d) : display_(d), previous_(XSetErrorHandler(ignore)) {}
  ~IgnoreXErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

// The X11 class of a window ("" when it has none): desktops group windows and find their desktop
// entry by it.
inline std::string window_class(Display* d, Window w) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint) == 0) return {};
  std::string found = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return found;
}

// A mapped top-level window (a child of the root) with this title.
inline std::optional<Window> top_level_named(Display* d, const std::string& title) {
  const IgnoreXErrors gone_windows(d);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
      if (title == name && XGetWindowAttributes(d, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Where a window's top-left corner lies on the root window, and its size.
struct Placement {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Placement& p) {
  return os << p.w << 'x' << p.h << " at (" << p.x << ", " << p.y << ')';
}

inline Placement placement_of(Display* d, Window w) {
  const IgnoreXErrors gone_window(d);
  Placement p;
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, w, &attributes);
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child);
  p.w = attributes.width;
  p.h = attributes.height;
  return p;
}

// Moves a window as a user would, and waits until the server has it there.
inline bool move_window(Display* d, Window w, int x, int y) {
  XMoveWindow(d, w, x, y);
  XSync(d, False);
  return wait_until(
      [&] {
        const Placement p = placement_of(d, w);
        return p.x == x && p.y == y;
      },
      std::chrono::seconds(10));
}

// The window manager's close request: the title bar's close button of a desktop.
inline void request_close(Display* d, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
  XSync(d, False);
}

inline bool has_focus(Display* d, Window w) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == w;
}

// Clicks at a point of one of the program's windows (in the window's own coordinates), as
// AppUnderXvfb::click does on the main window.
inline bool click_in(const AppUnderXvfb& running, Window w, Point p) {
  const Placement at = placement_of(running.d(), w);
  return running.click_at(w, at.x + p.x, at.y + p.y);
}

// A screenshot of one of the program's windows once the program has come to rest.
inline Shot settled_window(const AppUnderXvfb& running, Window w) {
  EXPECT_TRUE(running.wait_idle()) << "the program never came to rest";
  const Placement p = placement_of(running.d(), w);
  return Shot(running.d(), p.x, p.y, p.w, p.h);
}

// Alt+M on the main window, then a click on a window's picker button (main window coordinates); the
// tool window once it is on screen with its title. Only the button's surroundings are looked at, so
// the main window may reach past the screen's edges.
inline std::optional<Window> choose_from_picker(const AppUnderXvfb& running, Point button, const std::string& title) {
  Display* d = running.d();
  const int bx = running.x + button.x - 12, by = running.y + button.y - 6;
  XSetInputFocus(d, running.window, RevertToParent, CurrentTime);
  // At rest first: a new tool window can be on screen before the main window's frame that closed
  // the picker is, and that late frame must not pass for the picker opening.
  EXPECT_TRUE(running.wait_idle()) << "the program never came to rest";
  const Shot before(d, bx, by, 24, 12);
  if (!hold_key_until(d, XK_m, XK_Alt_L, [&] { return Shot(d, bx, by, 24, 12).changed(before, 0, 0, 24, 12) > 0; })) {
    Shot(d, 0, 0, 1920, 1080).save_ppm(artefact_path("picker_failed.ppm"));
    ADD_FAILURE() << "Alt+M did not open the window picker (see " << artefact_path("picker_failed.ppm") << ")";
    return std::nullopt;
  }
  running.click(button.x, button.y);
  std::optional<Window> found;
  const auto appeared = [&] { return (found = top_level_named(d, title)).has_value(); };
  // On a loaded machine a click can be missed (the toolkit samples the button once per frame): while
  // the picker is still open, its button is clicked once more.
  if (!wait_until(appeared, std::chrono::seconds(15)) && Shot(d, bx, by, 24, 12).changed(before, 0, 0, 24, 12) > 0)
    running.click(button.x, button.y);
  if (!wait_until(appeared, std::chrono::seconds(20))) {
    Shot(d, 0, 0, 1920, 1080).save_ppm(artefact_path("picker_choice_failed.ppm"));
    ADD_FAILURE() << "no top-level window named " << title << " appeared after its picker button was clicked (see "
                  << artefact_path("picker_choice_failed.ppm") << ")";
  }
  return found;
}

}  // namespace quib::xvfb
