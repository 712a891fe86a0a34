#pragma once
// Input of several GLFW windows, each with its own Dear ImGui context: GLFW reports events of every
// window from the one event wait, so each callback makes the window's context current before it hands
// the event to the ImGui GLFW backend, and puts the previous context back afterwards.

#include <functional>

struct GLFWwindow;
struct ImGuiContext;

namespace quib {

// A key as GLFW reports it (GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT), with the window it came from.
struct KeyEvent {
  GLFWwindow* window = nullptr;
  int key = 0;
  int scancode = 0;
  int action = 0;
  int mods = 0;
};

// Every key event of every window passes through here after ImGui has seen it; keyboard shortcuts that
// must not miss a press shorter than a frame hook in at this one place.
using KeyEventSink = std::function<void(const KeyEvent&)>;

// What one window's events go to. Lives as long as the window and is its GLFW user pointer.
struct WindowInput {
  ImGuiContext* context = nullptr;
  const KeyEventSink* key_events = nullptr;  // shared by all windows; null or empty: none
  std::function<void(int count, const char** paths)> drop;  // files dropped on the window
};

// Installs the forwarding callbacks on `window` and makes `input` its user pointer.
void install_input_routing(GLFWwindow* window, WindowInput& input);

// The forwarding itself, one function per GLFW callback, for the window whose input is `input`.
void route_window_focus(WindowInput& input, GLFWwindow* window, int focused);
void route_cursor_enter(WindowInput& input, GLFWwindow* window, int entered);
void route_mouse_button(WindowInput& input, GLFWwindow* window, int button, int action, int mods);
void route_scroll(WindowInput& input, GLFWwindow* window, double dx, double dy);
void route_key(WindowInput& input, GLFWwindow* window, int key, int scancode, int action, int mods);
void route_char(WindowInput& input, GLFWwindow* window, unsigned int codepoint);

}  // namespace quib
