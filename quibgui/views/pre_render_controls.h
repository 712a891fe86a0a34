#pragma once
// Controls shared by the two pre-render windows: sliders, enumeration combos and text lines in the
// tool-window text style. Each returns true when it changed the value.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "quibgui/views/text_style.h"
#include "quibgui/views/widgets.h"
#include "quibgui/views/windows_slider.h"

namespace quib {

template <class T>
bool slider(const char* label, T& value, T minimum, T maximum) {
  return WindowsSlider<T>(value, minimum, maximum).text(label).show();
}

// A combo over the first `count` variants of an enumeration numbered from 0.
template <class E, class LabelFn>
bool enum_combo(const char* label, E& value, int count, LabelFn label_of) {
  bool changed = false;
  const std::string preview(label_of(value));
  if (outlined_combo(label, preview.c_str())) {
    for (int i = 0; i < count; ++i) {
      ImGui::PushID(i);
      const E item = static_cast<E>(i);
      const std::string text(label_of(item));
      if (choice_selectable(text.c_str(), item == value) && item != value) {
        value = item;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// A line that wraps at the window's edge instead of running past it.
inline void wrapped_line(std::string_view text) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

inline void heading(std::string_view text, const TextStyle& style) {
  colored_text(text, ImGui::GetColorU32(ImGuiCol_Text), style.heading);
}
inline void monospace_line(std::string_view text, const TextStyle& style) {
  colored_text(text, ImGui::GetColorU32(ImGuiCol_Text), style.monospace);
}
inline void small_line(std::string_view text, const TextStyle& style) {
  ImGui::PushTextWrapPos(0.0f);
  colored_text(text, ImGui::GetColorU32(ImGuiCol_Text), style.small);
  ImGui::PopTextWrapPos();
}

}  // namespace quib
