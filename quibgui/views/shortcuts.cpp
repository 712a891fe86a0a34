#include <imgui.h>

#include "quibgui/views/app_frame.h"

namespace quib {

namespace {

// GLFW key codes of letters are their upper-case ASCII codes; the views index io.KeysDown with them.
constexpr int KEY_M = 'M';
constexpr int KEY_R = 'R';
constexpr int KEY_S = 'S';

// True once per press; the key is then hidden from every widget for the rest of the press.
bool take_key(int key) {
  if (key < 0 || !ImGui::IsKeyPressed(key, false)) return false;
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[key] = false;
  io.KeysDownDuration[key] = -1.0f;
  return true;
}

}  // namespace

void handle_shortcuts(QuibApp& app) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool no_modifier = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
  const bool alt_only = io.KeyAlt && !io.KeyCtrl && !io.KeyShift && !io.KeySuper;
  // Escape belongs to the widgets (closing popups) unless a colour pick is armed.
  if (app.pick_target != PickTarget::None && no_modifier && take_key(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    app.cancel_source_color_pick();
  if (alt_only && take_key(KEY_R)) app.reset_to_defaults();
  if (alt_only && take_key(KEY_S)) app.open_save_popup();
  if (alt_only && take_key(KEY_M)) app.open_window_picker();
}

}  // namespace quib
