/*
 * Draws the Render Styles window: a preset combo, one 0..1 slider for each entry of
 * RENDER_STYLE_WEIGHTS, and two status lines. The preset combo replaces the whole render-style
 * record, and each slider writes through its entry's member pointer into the same record. The
 * window returns JOB_RENDER_STYLE when anything changed this frame and nullopt otherwise, leaving
 * the caller to queue the job.
 */
#include <imgui.h>

#include <string>

#include "quibapp/windows/tool_window_rules.h"
#include "quibgui/views/tool_window_bodies.h"
#include "quibgui/views/widgets.h"
#include "quibgui/views/windows_slider.h"

namespace quib {

namespace {
constexpr ImU32 STATUS_GREY = IM_COL32(180, 180, 180, 255);
}  // namespace

void section_heading(std::string_view text, const TextStyle& style) {
  ImGui::PushFont(style.heading);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
}

void status_text(std::string_view text, const TextStyle& style) {
  colored_text(text, STATUS_GREY, style.monospace);
}

std::optional<std::string_view> render_styles_window(QuibApp& app, const TextStyle& style) {
  RenderStyleSettings& rs = app.settings.render_style;
  bool changed = false;

  section_heading("Render Styles", style);
  ImGui::TextWrapped("%s", "Tutorial-driven biases applied during cell selection and color assignment.");

  if (const RenderStylePreset* chosen = preset_combo(
          RENDER_STYLE_PRESETS, render_style_preset_for_settings(rs), current_render_style_name(rs))) {
    // A chosen preset overwrites every field of rs, so the sliders below already draw the preset's
    // values in the same frame.
    rs = render_style_settings_from_preset(chosen->key);
    changed = true;
  }
  status_text(render_style_description(rs), style);

  for (const RenderStyleWeight& weight : RENDER_STYLE_WEIGHTS) {
    // Each slider's id is scoped by its entry's key rather than its label.
    ImGui::PushID(weight.key.data(), weight.key.data() + weight.key.size());
    changed |= WindowsSlider<float>(rs.*weight.field, 0.0f, 1.0f).text(std::string(weight.label)).show();
    ImGui::PopID();
  }
  ImGui::Separator();
  status_text(render_style_status_line(rs), style);

  if (!changed) return std::nullopt;
  return JOB_RENDER_STYLE;
}

}  // namespace quib
