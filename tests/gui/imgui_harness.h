#pragma once
// Drives real Dear ImGui frames without a window: a context with a display size and a built font
// atlas, simulated pointer and keys, and the application's frame (or any other body) in between.

#include <functional>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "quibgui/views/app_frame.h"
#include "quibgui/views/font_library.h"

#include <ostream>

// ImGui gives its vectors no comparison; the tests compare positions and sizes exactly.
inline bool operator==(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& os, const ImVec2& v) { return os << '(' << v.x << ", " << v.y << ')'; }

namespace quib::testing {

// GLFW's key codes, which the backend feeds to io.KeysDown.
inline constexpr int KEY_ESCAPE = 256;
inline constexpr int KEY_ENTER = 257;
inline constexpr int KEY_UP = 265;
inline constexpr int KEY_DOWN = 264;
inline constexpr int KEY_LEFT = 263;
inline constexpr int KEY_RIGHT = 262;

class ImGuiHarness {
 public:
  explicit ImGuiHarness(ImVec2 display = ImVec2(1560, 980));
  ~ImGuiHarness();
  ImGuiHarness(const ImGuiHarness&) = delete;
  ImGuiHarness& operator=(const ImGuiHarness&) = delete;

  // One frame running `body` between NewFrame and Render; the font atlas is rebuilt before it when
  // the zoom or text size asks for it.
  void frame(const std::function<void()>& body, float zoom = 1.0f, float floating_font_size = 14.0f);
  // One frame of the application.
  void app_frame(QuibApp& app);

  // Input for the next frame: held keys and buttons stay held until released.
  void key(int key, bool down);
  void modifiers(bool alt, bool ctrl = false, bool shift = false);
  void mouse_move(ImVec2 pos);
  void mouse_button(bool down);

  // Press and release over two application frames.
  void tap_key(QuibApp& app, int key, bool alt = false);
  // A press and release both reported between two frames (the toolkit never sees the key down),
  // then one frame. `key_name` is what the key produces in the layout (null: the key code's letter).
  void quick_tap(QuibApp& app, int key, int mods, const char* key_name = nullptr);
  void click(QuibApp& app, ImVec2 pos);

  // The id an item gets inside `window` under the given id path (strings and PushID integers).
  static ImGuiID item_id(const ImGuiWindow* window, std::initializer_list<std::variant<const char*, int>> path);
  // Moves the pointer over `area` until the item `id` is hovered; its position, or nothing.
  std::optional<ImVec2> find_item(QuibApp& app, ImGuiID id, ImRect area, float step = 3.0f);

  FontLibrary fonts;
  ViewContext view;
  std::vector<FrameStep> trace;

 private:
  ImGuiContext* context_ = nullptr;
  float built_zoom_ = 0.0f;
  float built_font_size_ = 0.0f;
};

ImGuiWindow* find_window(const char* name);
// The window of the innermost open popup, if any.
ImGuiWindow* top_popup_window();
// A tool window by its persistent id text.
ImGuiWindow* find_tool_window(const ToolWindowTraits& window_info);

}  // namespace quib::testing
