#pragma once
// The controls of the tool windows, drawn inside each window's scroll area. Each edits the app's
// settings in place and returns the label of the render job its changes call for, if any.

#include <imgui.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quibapp/shell/quib_app.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/text_style.h"
#include "quibgui/views/widgets.h"

namespace quib {

std::optional<std::string_view> conversion_controls_window(QuibApp& app, ViewContext& view,
                                                           const TextStyle& style);
std::optional<std::string_view> render_styles_window(QuibApp& app, const TextStyle& style);
std::optional<std::string_view> postrender_window(QuibApp& app, const TextStyle& style);

// Pieces shared by the window bodies.
void section_heading(std::string_view text, const TextStyle& style);
// Grey monospace text, as the status lines are drawn.
void status_text(std::string_view text, const TextStyle& style);

// A "Preset" combo over a table of presets showing `current` with `matching` marked in its list;
// the preset picked this frame, if any.
template <class Preset, std::size_t N>
const Preset* preset_combo(const std::array<Preset, N>& presets, const Preset* matching,
                           std::string_view current) {
  const Preset* chosen = nullptr;
  if (outlined_combo("Preset", std::string(current).c_str())) {
    for (const Preset& preset : presets) {
      ImGui::PushID(preset.key.data(), preset.key.data() + preset.key.size());
      if (choice_selectable(std::string(preset.label).c_str(), matching == &preset)) chosen = &preset;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

}  // namespace quib
