#pragma once
// The program's native windows: the main window and the tool windows, their ImGui contexts and the
// shared font atlas, and the steps of a frame around the application's own frame.

#include <memory>

#include "quibgui/platform/glfw_tool_windows.h"
#include "quibgui/platform/native_window.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/font_library.h"

namespace quib {

class AppWindows {
 public:
  // Null when GLFW or the main window cannot start (the reason went to stderr).
  static std::unique_ptr<AppWindows> open();
  ~AppWindows();
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  GLFWwindow* main_window() const { return main_->glfw(); }
  bool should_close() const;
  // Files dropped on the main window go to the view's list.
  void deliver_drops_to(ViewContext& view);

  // Re-rasterises the shared atlas when the zoom or tool-window text size changed; between frames.
  void update_fonts(FontLibrary& fonts, float zoom, float floating_font_size);
  // Starts the main window's frame and tells the view where the main window is and how to open
  // native tool windows.
  void begin_frame(ViewContext& view, float zoom);
  // Ends the main window's frame, closes the tool windows it did not draw and shows every window.
  void end_frame();

  // Every key of every window, after ImGui has it (see KeyEventSink).
  KeyEventSink key_events;

 private:
  AppWindows() = default;
  bool glfw_ready_ = false;
  std::unique_ptr<NativeWindow> main_;
  std::unique_ptr<GlfwToolWindows> tools_;
};

// The main window and its monitor in points; what the platform cannot tell stays absent.
MainWindowGeometry main_window_geometry(GLFWwindow* window, float zoom);

}  // namespace quib
