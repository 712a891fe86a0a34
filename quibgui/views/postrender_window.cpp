#include <imgui.h>

#include <algorithm>
#include <string>

#include "quibapp/windows/tool_window_rules.h"
#include "quibgui/views/tool_window_bodies.h"
#include "quibgui/views/windows_slider.h"
#include "quibgui/views/widgets.h"

namespace quib {

// Returns the post-render job name when any control changed a setting this frame, and nothing
// otherwise.
std::optional<std::string_view> postrender_window(QuibApp& app, const TextStyle& style) {
  PostRenderSettings& pr = app.settings.post_render;
  bool changed = false;

  section_heading("Postrender", style);
  ImGui::TextWrapped("%s", "Cell-space cleanup and style shaping after the ANSI grid is built.");
  changed |= outlined_checkbox("Enable postrender", &pr.enabled);

  if (const PostRenderPreset* chosen = preset_combo(POST_RENDER_PRESETS, post_render_preset_for_settings(pr),
                                                    current_post_render_name(pr))) {
    // Choosing a preset replaces every post-render setting with that preset's values.
    pr = post_render_settings_from_preset(chosen->key);
    changed = true;
  }
  ImGui::PushFont(style.monospace);
  const std::string_view description = post_render_description(pr);
  ImGui::TextUnformatted(description.data(), description.data() + description.size());
  ImGui::PopFont();

  ImGui::Separator();
  // Disabled sliders work on a copy: a slider that kept the keyboard focus from before must not
  // step it, but an out-of-range value from a profile is still pulled into 0..1.
  ImGui::BeginDisabled(!pr.enabled);
  // Each strength is edited through its member pointer in the settings.
  for (const PostRenderStrength& strength : POST_RENDER_STRENGTHS) {
    ImGui::PushID(strength.key.data(), strength.key.data() + strength.key.size());
    float& stored = pr.*strength.field;
    float shown = stored;
    const bool moved = WindowsSlider<float>(shown, 0.0f, 1.0f).text(std::string(strength.label)).show();
    // While disabled, a move only matters when the stored value is out of range: 1.4 becomes 1.0
    // and -0.2 becomes 0.0, while an in-range 0.5 stays untouched whatever the slider did.
    if (moved && (pr.enabled || !(stored >= 0.0f && stored <= 1.0f))) {
      stored = pr.enabled ? shown : (stored > 1.0f ? 1.0f : 0.0f);
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::EndDisabled();

  ImGui::Separator();
  ImGui::PushFont(style.monospace);
  const std::string line = post_render_status_line(pr);
  ImGui::TextUnformatted(line.c_str());
  ImGui::PopFont();

  // An unchanged frame requests no job.
  if (!changed) return std::nullopt;
  return JOB_POST_RENDER;
}

}  // namespace quib
