#pragma once
// A GLFW window with its own GL context and its own Dear ImGui context (with the GLFW and OpenGL 3
// backends), for the main window and each native tool window. ImGui 1.86 draws one window per
// context, so every native window gets one; they share the main window's font atlas, and their GL
// contexts share its objects, so the atlas texture and the image textures serve them all.

#include <memory>
#include <string>

#include "quibgui/platform/window_input.h"

struct GLFWwindow;
struct ImGuiContext;
struct ImFontAtlas;

namespace quib {

struct NativeWindowOptions {
  int width = 0;  // inner size in pixels
  int height = 0;
  std::string title;
  GLFWwindow* share = nullptr;        // the window whose GL objects and font atlas this one uses
  bool floating = false;              // always on top
  bool visible = true;                // false: shown later, once placed
  int swap_interval = 1;
  const KeyEventSink* key_events = nullptr;
};

class NativeWindow {
 public:
  // Null when the window or its GL context cannot be made; the GLFW error callback has the reason.
  static std::unique_ptr<NativeWindow> create(const NativeWindowOptions& options);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  GLFWwindow* glfw() const { return window_; }
  ImGuiContext* imgui() const { return context_; }
  WindowInput& input() { return input_; }

  // Makes this window's ImGui context current and starts its frame (the caller ends it with
  // ImGui::Render and puts its own context back).
  void begin_frame();
  // Draws the context's last rendered frame into the window and shows it; leaves this window's GL
  // context current.
  void present();

 private:
  NativeWindow() = default;
  GLFWwindow* window_ = nullptr;
  ImGuiContext* context_ = nullptr;
  bool renderer_ready_ = false;
  WindowInput input_;
};

}  // namespace quib
