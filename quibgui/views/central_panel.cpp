/*
 * Lays out the area between the top panel and the status bar as one full-width panel. The source
 * pane sits on the left and the preview pane on the right, with a vertical separator between them.
 * The caller passes in the top panel's height, and each pane is drawn by its own function inside a
 * child window.
 */
#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "quibgui/views/app_frame.h"
#include "quibgui/views/panel.h"
#include "quibgui/views/theme.h"

namespace quib {

void show_central_panel(QuibApp& app, ViewContext& view, float top_height) {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  const float bottom = pts(STATUS_BAR_POINTS);
  const ImVec2 pos(main->Pos.x, main->Pos.y + top_height);
  // The height floors at one pixel, so a window shorter than the top panel plus the status bar
  // still gets a valid panel size.
  const ImVec2 size(main->Size.x, std::max(main->Size.y - top_height - bottom, 1.0f));
  PanelScope panel("central_panel", pos, size, col(palette::PANEL), pts(8.0f, 8.0f));

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Each pane keeps a usable width; a narrow window overflows and the toolkit clips it.
  const float left = std::max(0.5f * avail.x, pts(320.0f));
  const float right = std::max(avail.x - left - spacing * 2.0f, pts(320.0f));
  const float height = std::max(avail.y, pts(200.0f));
  ImGui::BeginChild("source_pane", ImVec2(left, height), false, ImGuiWindowFlags_NoScrollbar);
  show_source_pane(app, view);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  ImGui::BeginChild("preview_pane", ImVec2(right, height), false, ImGuiWindowFlags_NoScrollbar);
  show_preview_pane(app, view);
  ImGui::EndChild();
}

}  // namespace quib
