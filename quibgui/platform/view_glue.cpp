#include "quibgui/platform/view_glue.h"

#include <GL/gl.h>

namespace quib {

static_assert(key_event::PRESS == GLFW_PRESS && key_event::KEY_ESCAPE == GLFW_KEY_ESCAPE &&
                  key_event::MOD_SHIFT == GLFW_MOD_SHIFT && key_event::MOD_CONTROL == GLFW_MOD_CONTROL &&
                  key_event::MOD_ALT == GLFW_MOD_ALT && key_event::MOD_SUPER == GLFW_MOD_SUPER,
              "the views read GLFW's key codes");

void record_shortcut_key(ShortcutQueue& queue, int key, int scancode, int action, int mods) {
  // Only presses can be shortcuts; asking the layout for every release and repeat is wasted work.
  if (action != GLFW_PRESS) return;
  queue.record(key, action, mods, glfwGetKeyName(key, scancode));
}

void apply_view_cursor(GLFWwindow* window, bool crosshair) {
  ImGuiIO& io = ImGui::GetIO();
  if (!crosshair) {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    return;
  }
  // Freed by glfwTerminate with every other cursor.
  static GLFWcursor* const cross = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
  // The toolkit's backend would put its own cursor back on the next frame.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  glfwSetCursor(window, cross);
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }

}  // namespace quib
