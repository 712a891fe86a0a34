/*
 * Draws one button for each action returned by save_buttons, disabled where the action is not
 * available, and runs the export for a clicked button. It returns true when any button was
 * clicked, even when no dialog host is present and nothing is run.
 */
#include <imgui.h>

#include "quibapp/shell/save_actions.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/widgets.h"

namespace quib {

bool save_menu_contents(QuibApp& app, ViewContext& view) {
  bool used = false;
  for (const SaveButton& button : save_buttons(app)) {
    // The button kind serves as the id, so buttons that share a label stay distinct.
    ImGui::PushID(static_cast<int>(button.kind));
    ImGui::BeginDisabled(!button.enabled);
    if (outlined(ImGui::Button(button.label.c_str()))) {
      used = true;
      if (view.dialogs != nullptr) run_export(app, button.kind, *view.dialogs);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  return used;
}

}  // namespace quib
