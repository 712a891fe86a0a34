/*
 * Opens a fixed, borderless, unmovable toolkit window for the lifetime of a PanelScope: the
 * constructor positions, sizes and styles it and calls Begin, and the destructor calls End, so the
 * panel's contents are drawn between the two.
 */
#include "quibgui/views/panel.h"

namespace quib {

PanelScope::PanelScope(const char* id, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin(id, nullptr, flags);
  // The pushed fill, padding, rounding and border only need to reach Begin for this window, so
  // they are popped straight after.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

PanelScope::~PanelScope() { ImGui::End(); }

}  // namespace quib
