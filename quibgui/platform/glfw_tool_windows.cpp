/*
 * Opens, resizes and closes the native tool windows, with one slot per tool window. show is called
 * from the main window's frame for each tool window wanted. It opens the slot's window or
 * repositions and rescales it, then runs the body in that window's own ImGui context and restores
 * the previous context. close_unused then drops every window that was not shown this frame or was
 * closed by its body, and present draws the rest.
 */
#include "quibgui/platform/glfw_tool_windows.h"

#include <cmath>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include "quibgui/platform/glfw_errors.h"

namespace quib {

namespace {

// Rounds to the nearest pixel: 300 points at zoom 1.25 give 375.
int pixels(float points, float zoom) { return static_cast<int>(std::lround(points * zoom)); }

}  // namespace

std::optional<std::string> GlfwToolWindows::open(Slot& slot, const Request& request) {
  const ToolWindowTraits& traits = request.window;
  NativeWindowOptions options;
  options.width = pixels(traits.inner_size.x, request.zoom);
  options.height = pixels(traits.inner_size.y, request.zoom);
  options.title = std::string(traits.title);
  options.share = main_.glfw();
  options.floating = true;
  options.visible = false;  // placed before it is first seen
  // Only the main window waits for the display; a wait per window would divide the frame rate.
  options.swap_interval = 0;
  options.key_events = key_events_;
  slot.window = NativeWindow::create(options);
  if (!slot.window) {
    // After one failure, available() reports false for the rest of the run.
    available_ = false;
    const std::string& why = last_glfw_error();
    return fmt::format("no native window could be opened ({})", why.empty() ? "unknown reason" : why);
  }
  slot.zoom = request.zoom;
  GLFWwindow* window = slot.window->glfw();
  glfwSetWindowSizeLimits(window, pixels(traits.min_inner_size.x, request.zoom),
                          pixels(traits.min_inner_size.y, request.zoom), GLFW_DONT_CARE, GLFW_DONT_CARE);
  // Where the position cannot be set (Wayland), the compositor places the window.
  if (request.spawn) glfwSetWindowPos(window, pixels(request.spawn->x, request.zoom), pixels(request.spawn->y, request.zoom));
  glfwShowWindow(window);
  return std::nullopt;
}

// Keeps the window's size in points, and its minimum, when the interface zoom changes.
void GlfwToolWindows::rescale(Slot& slot, const ToolWindowTraits& traits, float zoom) {
  GLFWwindow* window = slot.window->glfw();
  int width = 0, height = 0;
  glfwGetWindowSize(window, &width, &height);
  // The current size is scaled by the change in zoom, which keeps any size the user dragged: 400
  // pixels wide at zoom 1.0 becomes 600 at zoom 1.5.
  const float ratio = zoom / slot.zoom;
  glfwSetWindowSizeLimits(window, pixels(traits.min_inner_size.x, zoom), pixels(traits.min_inner_size.y, zoom),
                          GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwSetWindowSize(window, pixels(static_cast<float>(width), ratio), pixels(static_cast<float>(height), ratio));
  slot.zoom = zoom;
}

std::optional<std::string> GlfwToolWindows::show(const Request& request,
                                                 const std::function<bool(bool close_requested)>& body) {
  Slot& slot = slots_[static_cast<std::size_t>(request.window.window)];
  if (!slot.window) {
    if (std::optional<std::string> failure = open(slot, request)) return failure;
  } else {
    if (request.spawn)
      glfwSetWindowPos(slot.window->glfw(), pixels(request.spawn->x, request.zoom), pixels(request.spawn->y, request.zoom));
    if (std::fabs(request.zoom - slot.zoom) > 1e-6f) rescale(slot, request.window, request.zoom);
  }
  GLFWwindow* window = slot.window->glfw();
  if (request.focus) glfwFocusWindow(window);
  // The close button's request is read and cleared here, so the window stays open unless the body
  // returns false.
  const bool close_requested = glfwWindowShouldClose(window) == GLFW_TRUE;
  glfwSetWindowShouldClose(window, GLFW_FALSE);

  ImGuiContext* previous = ImGui::GetCurrentContext();
  slot.window->begin_frame();
  const bool stays_open = body(close_requested);
  // Finishes this context's draw data, which present() renders after the main window's frame.
  ImGui::Render();
  ImGui::SetCurrentContext(previous);
  slot.drawn = true;
  slot.closing = !stays_open;
  return std::nullopt;
}

void GlfwToolWindows::close_unused() {
  for (Slot& slot : slots_) {
    if (slot.window && (!slot.drawn || slot.closing)) slot.window.reset();
    // The flags reset every frame, so a window must be shown in each frame to stay open.
    slot.drawn = false;
    slot.closing = false;
  }
}

void GlfwToolWindows::present() {
  for (Slot& slot : slots_)
    if (slot.window) slot.window->present();
}

}  // namespace quib
