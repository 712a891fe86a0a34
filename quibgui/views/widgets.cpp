#include "quibgui/views/widgets.h"

#include <algorithm>

#include "quibgui/views/theme.h"

namespace quib {

ImU32 chip_outline_color(ImU32 accent) {
  const auto darker = [](ImU32 v) {
    const float c = std::clamp(0.55f * static_cast<float>(v & 0xFF) + 0.5f, 0.0f, 255.0f);
    return static_cast<unsigned>(static_cast<unsigned>(c) * 140u / 255u);
  };
  const unsigned r = darker(accent >> IM_COL32_R_SHIFT);
  const unsigned g = darker(accent >> IM_COL32_G_SHIFT);
  const unsigned b = darker(accent >> IM_COL32_B_SHIFT);
  return IM_COL32(r, g, b, 140);
}

void colored_text(std::string_view text, ImU32 color, ImFont* font) {
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  if (font != nullptr) ImGui::PopFont();
}

void color_chip(std::string_view text, ImU32 accent, ImFont* monospace) {
  ImGui::PushFont(monospace);
  const ImVec2 pad = pts(8.0f, 3.0f);
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size(text_size.x + pad.x * 2.0f, text_size.y + pad.y * 2.0f);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + size.x, pos.y + size.y);
  draw->AddRectFilled(pos, max, accent, pts(8.0f));
  draw->AddRect(pos, max, chip_outline_color(accent), pts(8.0f), 0, 1.0f);
  draw->AddText(ImVec2(pos.x + pad.x, pos.y + pad.y), col(palette::PANEL), text.data(), text.data() + text.size());
  ImGui::Dummy(size);
  ImGui::PopFont();
}

void empty_pane_message(std::string_view text, ImFont* font) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
  const ImVec2 max(pos.x + size.x, pos.y + size.y);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(pos, max, col(palette::SURFACE), pts(12.0f));
  // The outline sits just outside the panel.
  draw->AddRect(ImVec2(pos.x - 0.5f, pos.y - 0.5f), ImVec2(max.x + 0.5f, max.y + 0.5f), col(palette::OUTLINE),
                pts(12.0f), 0, 1.0f);
  ImGui::PushFont(font);
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  draw->AddText(ImVec2(pos.x + (size.x - text_size.x) * 0.5f, pos.y + (size.y - text_size.y) * 0.5f),
                col(palette::GREY), text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::Dummy(size);
}

void truncated_text(std::string_view text, float width, ImU32 color, ImFont* font) {
  if (font != nullptr) ImGui::PushFont(font);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float w = pts(width);
  const float h = ImGui::GetFrameHeight();
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec4 clip(pos.x, pos.y, pos.x + w, pos.y + h);
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                      ImVec2(pos.x, pos.y + (h - text_size.y) * 0.5f), color, text.data(),
                                      text.data() + text.size(), 0.0f, &clip);
  ImGui::Dummy(ImVec2(w, h));
  if (font != nullptr) ImGui::PopFont();
}

}  // namespace quib
