#pragma once
// The five tool windows as native windows: each its own always-on-top GLFW window with its own ImGui
// context, drawn from the main window's frame and shown after it.

#include <array>
#include <memory>

#include "quibgui/platform/native_window.h"
#include "quibgui/views/app_frame.h"

namespace quib {

class GlfwToolWindows final : public NativeToolWindows {
 public:
  GlfwToolWindows(NativeWindow& main, const KeyEventSink* key_events) : main_(main), key_events_(key_events) {}

  std::optional<std::string> show(const Request& request,
                                  const std::function<bool(bool close_requested)>& body) override;
  bool available() const override { return available_; }

  // After the main window's frame: closes every window that was not drawn or was closed in it.
  void close_unused();
  // Shows what each open window drew this frame.
  void present();

 private:
  struct Slot {
    std::unique_ptr<NativeWindow> window;
    float zoom = 1.0f;  // the zoom its size was set for
    bool drawn = false;
    bool closing = false;
  };
  std::optional<std::string> open(Slot& slot, const Request& request);
  static void rescale(Slot& slot, const ToolWindowTraits& traits, float zoom);

  NativeWindow& main_;
  const KeyEventSink* key_events_;
  std::array<Slot, TOOL_WINDOW_COUNT> slots_;
  bool available_ = true;
};

}  // namespace quib
