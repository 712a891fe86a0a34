/*
 * Draws the shared widgets: coloured and clipped text, accent chips, an empty-pane placeholder,
 * wrapped footer rows, and state outlines over ImGui items. Most helpers draw straight into the
 * current window's draw list and then place a Dummy of the same size, so layout moves on as if an
 * ordinary item had been placed. Every outline colour comes from state_outline_color, with open
 * before active before hovered. The wrappers call it right after the ImGui call so the toolkit's
 * last-item data still describes that widget. Row wrapping is split into a pure line assignment
 * and a font measurement, so a row's height can be reserved before it is drawn.
 */
#include "quibgui/views/widgets.h"

#include <algorithm>
#include <cfloat>

#include "quibgui/views/theme.h"

namespace quib {

// Worked: a channel of 255 gives 140.75, stored as 140; a channel of 96 gives 53.3, stored as 53.
ImU32 chip_outline_color(ImU32 accent) {
  // The toolkit blends straight alpha, so the shade is given as it is and the alpha applies once.
  const auto darker = [](ImU32 v) {
    // The caller shifts the channel down; the mask keeps its low byte, and the + 0.5 rounds to the
    // nearest value.
    return static_cast<unsigned>(std::clamp(0.55f * static_cast<float>(v & 0xFF) + 0.5f, 0.0f, 255.0f));
  };
  const unsigned r = darker(accent >> IM_COL32_R_SHIFT);
  const unsigned g = darker(accent >> IM_COL32_G_SHIFT);
  const unsigned b = darker(accent >> IM_COL32_B_SHIFT);
  return IM_COL32(r, g, b, 140);
}

void colored_text(std::string_view text, ImU32 color, ImFont* font) {
  // The font is pushed only when one is given; otherwise the current font draws the text.
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  // Passing an end pointer means the string_view need not end in a null.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  if (font != nullptr) ImGui::PopFont();
}

void color_chip(std::string_view text, ImU32 accent, ImFont* monospace) {
  ImGui::PushFont(monospace);
  // The chip is the text plus 8 points on each side and 3 points above and below, rounded by 8
  // points.
  const ImVec2 pad = pts(8.0f, 3.0f);
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size(text_size.x + pad.x * 2.0f, text_size.y + pad.y * 2.0f);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + size.x, pos.y + size.y);
  draw->AddRectFilled(pos, max, accent, pts(8.0f));
  draw->AddRect(pos, max, chip_outline_color(accent), pts(8.0f), 0, 1.0f);
  // Dark panel colour over the accent fill.
  draw->AddText(ImVec2(pos.x + pad.x, pos.y + pad.y), col(palette::PANEL), text.data(), text.data() + text.size());
  // Draw-list calls don't move the cursor; the Dummy takes the chip's room in the layout.
  ImGui::Dummy(size);
  ImGui::PopFont();
}

void empty_pane_message(std::string_view text, ImFont* font) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // At least one pixel each way, so a zero or negative available area never gives an empty
  // rectangle or Dummy.
  const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
  const ImVec2 max(pos.x + size.x, pos.y + size.y);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(pos, max, col(palette::SURFACE), pts(12.0f));
  // The outline sits just outside the panel.
  draw->AddRect(ImVec2(pos.x - 0.5f, pos.y - 0.5f), ImVec2(max.x + 0.5f, max.y + 0.5f), col(palette::OUTLINE),
                pts(12.0f), 0, 1.0f);
  ImGui::PushFont(font);
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // Centred: a panel 300 wide with text 100 wide puts the text 100 in from the left.
  draw->AddText(ImVec2(pos.x + (size.x - text_size.x) * 0.5f, pos.y + (size.y - text_size.y) * 0.5f),
                col(palette::GREY), text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::Dummy(size);
}

void truncated_text(std::string_view text, float width, ImU32 color, ImFont* font) {
  if (font != nullptr) ImGui::PushFont(font);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The box is `width` points wide and one frame high, so it lines up with framed widgets on the
  // same row.
  const float w = pts(width);
  const float h = ImGui::GetFrameHeight();
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec4 clip(pos.x, pos.y, pos.x + w, pos.y + h);
  // This overload takes the font and size explicitly so it can take the clip rectangle; the text
  // is cut at the box edge with no ellipsis.
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                      ImVec2(pos.x, pos.y + (h - text_size.y) * 0.5f), color, text.data(),
                                      text.data() + text.size(), 0.0f, &clip);
  ImGui::Dummy(ImVec2(w, h));
  if (font != nullptr) ImGui::PopFont();
}

std::vector<int> wrapped_row_lines(std::span<const float> widths, float separator, float available) {
  std::vector<int> lines;
  lines.reserve(widths.size());
  int line = 0;
  float x = 0.0f;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The first item of a line stays on it however wide it is.
    if (i > 0 && x + separator + widths[i] > available) {
      ++line;
      x = 0.0f;
    } else if (i > 0) {
      x += separator;
    }
    x += widths[i];
    lines.push_back(line);
  }
  return lines;
}

namespace {

// The room between two texts of a row: spacing, a one-pixel separator, spacing.
float row_separator_width() { return ImGui::GetStyle().ItemSpacing.x * 2.0f + 1.0f; }

// Measured at the font's own size with no wrapping, whatever font is pushed at the time.
std::vector<int> row_lines(std::span<const RowText> items, ImFont* font, float available) {
  std::vector<float> widths;
  for (const RowText& item : items)
    widths.push_back(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, item.text.data(),
                                         item.text.data() + item.text.size()).x);
  return wrapped_row_lines(widths, row_separator_width(), available);
}

}  // namespace

float wrapped_row_height(std::span<const RowText> items, ImFont* font, float available) {
  const std::vector<int> lines = row_lines(items, font, available);
  // An empty row still reserves one line.
  const int count = lines.empty() ? 1 : lines.back() + 1;
  return static_cast<float>(count) * (font->FontSize + ImGui::GetStyle().ItemSpacing.y);
}

void wrapped_row(std::span<const RowText> items, ImFont* font) {
  // The lines are recomputed at the current width; the reserved height matches only if
  // wrapped_row_height was given the same width.
  const std::vector<int> lines = row_lines(items, font, ImGui::GetContentRegionAvail().x);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes only between neighbours on one line; without SameLine the next item
    // starts a new line.
    if (i > 0 && lines[i] == lines[i - 1]) {
      ImGui::SameLine();
      ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
      ImGui::SameLine();
    }
    colored_text(items[i].text, items[i].color, font);
  }
}

// 0 means no outline, and frame_state_outline then draws nothing.
ImU32 state_outline_color(bool hovered, bool active, bool open) {
  if (open) return col(palette::GREEN);
  if (active) return col(palette::PINK);
  if (hovered) return col(palette::CYAN);
  return 0;
}

void frame_state_outline(const ImRect& frame, bool hovered, bool active, bool open, float rounding) {
  const ImU32 color = state_outline_color(hovered, active, open);
  if (color != 0) ImGui::GetWindowDrawList()->AddRect(frame.Min, frame.Max, color, rounding, 0, 1.0f);
}

void state_outline(bool open) {
  // The item's frame: sliders, drags and combos report it apart from their label.
  const ImRect frame = ImGui::GetCurrentContext()->LastItemData.NavRect;
  frame_state_outline(frame, ImGui::IsItemHovered(), ImGui::IsItemActive(), open, ImGui::GetStyle().FrameRounding);
}

bool outlined_checkbox(const char* label, bool* value) {
  const bool changed = ImGui::Checkbox(label, value);
  // A square one frame height on a side at the item's top-left, which covers the check box but not
  // its label.
  const ImVec2 box_min = ImGui::GetItemRectMin();
  const float side = ImGui::GetFrameHeight();
  frame_state_outline(ImRect(box_min, ImVec2(box_min.x + side, box_min.y + side)), ImGui::IsItemHovered(),
                      ImGui::IsItemActive(), false, ImGui::GetStyle().FrameRounding);
  return changed;
}

bool outlined_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
  // An open combo has moved on to its list window by the time it returns; measure its frame first.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Read before BeginCombo, which leaves this window's item data behind when the list opens.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 frame_max(pos.x + ImGui::CalcItemWidth(), pos.y + ImGui::GetFrameHeight());
  // Closed combo: its outline comes from the last item, as for any other widget.
  if (!ImGui::BeginCombo(label, preview, flags)) {
    state_outline();
    return false;
  }
  // Open combo: always green, drawn into the parent window's draw list captured before the list
  // opened.
  draw->AddRect(pos, frame_max, state_outline_color(false, false, true), ImGui::GetStyle().FrameRounding, 0, 1.0f);
  return true;
}

bool choice_selectable(const char* label, bool selected, ImVec2 size) {
  // Counts the colours pushed, so PopStyleColor pops exactly those: three when selected, none
  // otherwise.
  int pushed = 0;
  if (selected) {
    // Also under the pointer, where the toolkit would show its hovered fill instead.
    for (const ImGuiCol fill : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
      ImGui::PushStyleColor(fill, col(palette::SELECTION));
    pushed = 3;
  }
  const bool clicked = ImGui::Selectable(label, selected, 0, size);
  ImGui::PopStyleColor(pushed);
  // Selectables are filled square; the outline follows.
  frame_state_outline(ImGui::GetCurrentContext()->LastItemData.NavRect, ImGui::IsItemHovered(), ImGui::IsItemActive(),
                      false, 0.0f);
  return clicked;
}

// Pushes the same panel colour for the resting, hovered and active frame, so a field keeps the
// darkest background in every state. It holds for the object's lifetime, and copying is deleted so
// the pops happen once.
FieldColors::FieldColors() {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, col(palette::PANEL));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, col(palette::PANEL));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, col(palette::PANEL));
}

// Pops the three colours the constructor pushed.
FieldColors::~FieldColors() { ImGui::PopStyleColor(3); }

}  // namespace quib
