#include <imgui.h>

#include "quibgui/views/app_frame.h"

namespace quib {

namespace {

// A used shortcut's key is hidden from every widget for the rest of its press, in case it is still
// down when this frame started.
void hide_from_widgets(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) return;
  io.KeysDown[key] = false;
  io.KeysDownDuration[key] = -1.0f;
}

}  // namespace

void handle_shortcuts(QuibApp& app, ViewContext& view) {
  for (const ShortcutPress& press : view.shortcut_keys.take()) {
    bool used = true;
    // Escape belongs to the widgets (closing popups) unless a colour pick is armed.
    if (press.escape && press.no_modifier() && app.pick_target != PickTarget::None)
      app.cancel_source_color_pick();
    else if (press.alt_only() && press.letter == 'r')
      app.reset_to_defaults();
    else if (press.alt_only() && press.letter == 's')
      app.open_save_popup();
    else if (press.alt_only() && press.letter == 'm')
      app.open_window_picker();
    else
      used = false;
    if (used) hide_from_widgets(press.key);
  }
}

}  // namespace quib
