/*
 * Draws the drag-and-drop hint over everything else in the frame. It lays a translucent black wash
 * across the main viewport, then a rounded surface-coloured panel centred in it with a cyan
 * outline, then the hovered-files text centred in that panel in the title font, all on the
 * foreground draw list.
 */
#include <string>

#include <cfloat>
#include <imgui.h>

#include "quibgui/views/app_frame.h"
#include "quibgui/views/theme.h"

namespace quib {

void show_drop_overlay(ViewContext& view) {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 max(main->Pos.x + main->Size.x, main->Pos.y + main->Size.y);
  draw->AddRectFilled(main->Pos, max, IM_COL32(0, 0, 0, 180));
  const ImVec2 centre(main->Pos.x + main->Size.x * 0.5f, main->Pos.y + main->Size.y * 0.5f);
  // Half of the panel's extent from the centre; the panel spans twice these values in each
  // direction.
  const ImVec2 half = pts(180.0f, 54.0f);
  const ImVec2 box_min(centre.x - half.x, centre.y - half.y);
  const ImVec2 box_max(centre.x + half.x, centre.y + half.y);
  draw->AddRectFilled(box_min, box_max, col(palette::SURFACE), pts(16.0f));
  // The outline rectangle sits one pixel outside the fill so its 2-pixel stroke lies on the
  // panel's edge instead of eating into the surface.
  draw->AddRect(ImVec2(box_min.x - 1.0f, box_min.y - 1.0f), ImVec2(box_max.x + 1.0f, box_max.y + 1.0f),
                col(palette::CYAN), pts(16.0f), 0, 2.0f);
  const std::string text = drop_overlay_text(view.hovered_files);
  ImFont* font = view.fonts.get({FontFamily::Proportional, TITLE_POINTS});
  // The text is measured unwrapped at the font's own size so the next call can centre it exactly.
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str());
  draw->AddText(font, font->FontSize, ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), col(palette::TEXT),
                text.c_str());
}

}  // namespace quib
