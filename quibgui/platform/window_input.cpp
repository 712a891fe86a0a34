/*
 * Routes each GLFW input callback of a window to the Dear ImGui GLFW backend under that window's
 * own ImGui context. install_input_routing stores the WindowInput as the window's user pointer and
 * installs forward_event instantiations; these look the input up and call the matching route_
 * function. Each route_ function holds a ContextScope, so the window's context is current only
 * while the backend handles the event. Key events also reach the shared key sink after ImGui has
 * seen them, and file drops go to the window's drop function.
 */
#include "quibgui/platform/window_input.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

namespace quib {

namespace {

// The window's context is current for the length of one event.
class ContextScope {
 public:
  // Remembers the context that was current before the event, which may be another window's or
  // null, so the destructor restores exactly that one.
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// The user pointer is null until install_input_routing sets it.
WindowInput* input_of(GLFWwindow* window) { return static_cast<WindowInput*>(glfwGetWindowUserPointer(window)); }

// GLFW callbacks carry no closure: the window's user pointer leads to its input.
template <auto Route, class... Args>
void forward_event(GLFWwindow* window, Args... args) {
  // An event on a window that has no input installed is dropped instead of dereferencing null.
  if (WindowInput* input = input_of(window)) Route(*input, window, args...);
}

}  // namespace

void route_window_focus(WindowInput& input, GLFWwindow* window, int focused) {
  ContextScope scope(input.context);
  ImGui_ImplGlfw_WindowFocusCallback(window, focused);
}

void route_cursor_enter(WindowInput& input, GLFWwindow* window, int entered) {
  ContextScope scope(input.context);
  ImGui_ImplGlfw_CursorEnterCallback(window, entered);
}

void route_mouse_button(WindowInput& input, GLFWwindow* window, int button, int action, int mods) {
  ContextScope scope(input.context);
  ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
}

void route_scroll(WindowInput& input, GLFWwindow* window, double dx, double dy) {
  ContextScope scope(input.context);
  ImGui_ImplGlfw_ScrollCallback(window, dx, dy);
}

void route_key(WindowInput& input, GLFWwindow* window, int key, int scancode, int action, int mods) {
  ContextScope scope(input.context);
  ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
  // The sink runs after the backend, while the window's context is still current; a null pointer
  // and an empty std::function both mean no sink.
  if (input.key_events != nullptr && *input.key_events) (*input.key_events)({window, key, scancode, action, mods});
}

void route_char(WindowInput& input, GLFWwindow* window, unsigned int codepoint) {
  ContextScope scope(input.context);
  ImGui_ImplGlfw_CharCallback(window, codepoint);
}

void install_input_routing(GLFWwindow* window, WindowInput& input) {
  // Events may arrive as soon as the callbacks are set, so the pointer goes in first; `input` must
  // outlive the window because every callback dereferences it.
  glfwSetWindowUserPointer(window, &input);
  glfwSetWindowFocusCallback(window, forward_event<route_window_focus, int>);
  glfwSetCursorEnterCallback(window, forward_event<route_cursor_enter, int>);
  glfwSetMouseButtonCallback(window, forward_event<route_mouse_button, int, int, int>);
  glfwSetScrollCallback(window, forward_event<route_scroll, double, double>);
  glfwSetKeyCallback(window, forward_event<route_key, int, int, int, int>);
  glfwSetCharCallback(window, forward_event<route_char, unsigned int>);
  // Drops need no ImGui context, so this is a plain captureless lambda rather than a route_
  // function.
  glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
    if (WindowInput* in = input_of(w); in != nullptr && in->drop) in->drop(count, paths);
  });
}

}  // namespace quib
