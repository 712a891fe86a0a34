/*
 * Keeps the interface scale in file-level state and rebuilds the toolkit's style from the dark
 * defaults on each call. The style takes palette colours for text, frames, buttons, headers,
 * titles, separators and grips, then has its sizes scaled by zoom. The finished style replaces the
 * live one in a single assignment at the end.
 */
#include "quibgui/views/theme.h"

#include <cmath>
#include <limits>

namespace quib {

namespace {

// Read by interface_scale and written only by apply_theme.
float g_scale = 1.0f;

}  // namespace

float interface_scale() { return g_scale; }

void apply_theme(float zoom) {
  // The scale changes only when it differs from zoom by more than float epsilon, but the style is
  // rebuilt either way.
  if (std::fabs(g_scale - zoom) > std::numeric_limits<float>::epsilon()) g_scale = zoom;

  // The style starts from a fresh default on every call, so repeated calls do not compound the
  // scaling.
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;
  const ImVec4 text = col4(palette::TEXT);
  const ImVec4 outline = col4(palette::OUTLINE);
  const ImVec4 inactive = rgb4(38, 49, 84);
  const ImVec4 hovered = rgb4(58, 63, 101);
  const ImVec4 active = rgb4(78, 46, 118);

  c[ImGuiCol_Text] = text;
  c[ImGuiCol_WindowBg] = col4(palette::SURFACE);
  c[ImGuiCol_PopupBg] = col4(palette::SURFACE);
  c[ImGuiCol_Border] = outline;
  c[ImGuiCol_FrameBg] = inactive;
  c[ImGuiCol_FrameBgHovered] = hovered;
  c[ImGuiCol_FrameBgActive] = active;
  c[ImGuiCol_Button] = inactive;
  c[ImGuiCol_ButtonHovered] = hovered;
  c[ImGuiCol_ButtonActive] = active;
  c[ImGuiCol_Header] = inactive;  // collapsing headers; chosen entries carry the selection fill instead
  c[ImGuiCol_HeaderHovered] = hovered;
  c[ImGuiCol_HeaderActive] = active;
  c[ImGuiCol_CheckMark] = text;
  c[ImGuiCol_SliderGrab] = text;
  c[ImGuiCol_SliderGrabActive] = text;  // the foreground stroke holds in every state
  c[ImGuiCol_TextSelectedBg] = col4(palette::SELECTION);
  c[ImGuiCol_NavHighlight] = col4(palette::CYAN);
  c[ImGuiCol_ScrollbarBg] = col4(palette::PANEL);
  c[ImGuiCol_MenuBarBg] = col4(palette::PANEL);
  c[ImGuiCol_TitleBg] = col4(palette::PANEL);
  c[ImGuiCol_TitleBgCollapsed] = col4(palette::PANEL);
  c[ImGuiCol_TitleBgActive] = inactive;
  c[ImGuiCol_Separator] = outline;
  c[ImGuiCol_SeparatorHovered] = col4(palette::CYAN);
  c[ImGuiCol_SeparatorActive] = col4(palette::PINK);
  c[ImGuiCol_ResizeGrip] = inactive;
  c[ImGuiCol_ResizeGripHovered] = hovered;
  c[ImGuiCol_ResizeGripActive] = active;
  // A transparent child background lets child regions show the window's surface colour.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);

  style.WindowBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  style.FrameRounding = 8.0f;
  style.GrabRounding = 8.0f;
  // The rounding set just above is scaled along with the rest, so a rounding of 8 at zoom 1.5
  // becomes 12.
  style.ScaleAllSizes(zoom);
  // Stroke widths stay one pixel-thin lines at every zoom.
  style.WindowBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  // Assigning the whole style replaces every colour and size of the live style.
  ImGui::GetStyle() = style;
}

}  // namespace quib
