#pragma once
// Small drawing pieces shared by the panes and bars.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace quib {

// A framed label filled with `accent`, its text in dark monospace.
void color_chip(std::string_view text, ImU32 accent, ImFont* monospace);

// A rounded panel over the whole available area with `text` centred on it.
void empty_pane_message(std::string_view text, ImFont* font);

// Text in one colour (and optionally one font), never interpreted as a format string.
void colored_text(std::string_view text, ImU32 color, ImFont* font = nullptr);

// Text clipped to a box `width` points wide.
void truncated_text(std::string_view text, float width, ImU32 color, ImFont* font = nullptr);

// A footer of texts in one font, left to right with a vertical separator between neighbours, that
// starts a new line instead of running past the right edge.
struct RowText {
  std::string text;
  ImU32 color = 0;
};
// The line each item lands on, from item widths, the room a separator takes and the available width.
std::vector<int> wrapped_row_lines(std::span<const float> widths, float separator, float available);
// Height the row takes at the available width, with `font`, to reserve it before drawing.
float wrapped_row_height(std::span<const RowText> items, ImFont* font, float available);
void wrapped_row(std::span<const RowText> items, ImFont* font);

// The chip's outline: each channel 0.55 v + 0.5 over the accent at alpha 140.
ImU32 chip_outline_color(ImU32 accent);

// State outlines. The toolkit draws one border colour whatever the state; these draw the theme's
// outline of the state over an item's frame: pink while pressed (or holding the keyboard), cyan while
// hovered, green while its list is open. Nothing in the resting state.
ImU32 state_outline_color(bool hovered, bool active, bool open);
void frame_state_outline(const ImRect& frame, bool hovered, bool active, bool open, float rounding);
// The outline of the item just drawn.
void state_outline(bool open = false);
// Wraps a widget call: `if (outlined(ImGui::Button("Fit")))`.
template <class R>
R outlined(R result) {
  state_outline();
  return result;
}
// A check box outlined around its box rather than its box and label.
bool outlined_checkbox(const char* label, bool* value);
// ImGui::BeginCombo with the outline of its state (green while the list is open).
bool outlined_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
// A selectable label or list entry: the selection fill when chosen, also while hovered or pressed.
bool choice_selectable(const char* label, bool selected, ImVec2 size = ImVec2(0, 0));

// Text and drag fields sit on the darkest background, whatever their state.
class FieldColors {
 public:
  FieldColors();
  ~FieldColors();
  FieldColors(const FieldColors&) = delete;
  FieldColors& operator=(const FieldColors&) = delete;
};

}  // namespace quib
