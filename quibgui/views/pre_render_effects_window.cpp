/*
 * Draws the body of the Pre-Render Effects window each frame and edits
 * app.settings.pre_render_effects in place. It shows a Look combo over built-in and saved presets,
 * a Save As name field with Save and Delete buttons, six collapsible groups of controls, and a
 * status block. Each section helper returns true when one of its controls changed a value, and
 * these results are OR-ed into the window's result. Choosing a look counts as a change. Save and
 * Delete do not: their clicks are only recorded while drawing, and they run at the end through the
 * caller's writer.
 */
#include "quibgui/views/pre_render_effects_window.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "quibcore/model/enums.h"
#include "quibapp/windows/effects_window_rules.h"
#include "quibgui/views/pre_render_controls.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"

namespace quib {

namespace {

// Passed to enum_combo as its count, so the combo casts the indices 0..3 to EdgeMode and offers
// only those four modes.
constexpr int EDGE_MODE_LABEL_COUNT = 4;  // None, Sobel, Laplacian, XDoG

// The open "Look" list: built-in looks, then the saved presets.
bool look_list(QuibApp& app) {
  bool changed = false;
  int i = 0;
  for (const EffectPresetInfo& preset : builtin_effect_presets()) {
    // A running index as the id keeps two built-in looks with the same label from sharing a widget
    // id.
    ImGui::PushID(i++);
    const std::string label(preset.label);
    // A built-in look is marked current only when its expanded settings equal the live record
    // exactly, so any slider edit after choosing it removes the mark.
    const bool current = pre_render_effects_settings_from_preset(preset.key) == app.settings.pre_render_effects;
    if (choice_selectable(label.c_str(), current)) {
      choose_builtin_effect_preset(app, preset.key);
      changed = true;
    }
    ImGui::PopID();
  }
  // With no saved presets, neither the separator nor the saved section is drawn.
  if (app.saved_presets.empty()) return changed;
  ImGui::Separator();
  // The saved entries also use ids counted from 0. This extra scope keeps them apart from the
  // built-in entries' ids.
  ImGui::PushID("saved");
  for (std::size_t j = 0; j < app.saved_presets.size(); ++j) {
    ImGui::PushID(static_cast<int>(j));
    const SavedEffectsPreset& preset = app.saved_presets[j];
    const float x = ImGui::GetCursorPosX();
    // The selectable gets a hidden, fixed label. The preset's name is drawn over it as plain text
    // at the same x, so user text never reaches the label parser.
    const bool chosen = choice_selectable("##entry", preset.settings == app.settings.pre_render_effects);
    ImGui::SameLine(x);
    ImGui::TextUnformatted(("Saved: " + preset.name).c_str());
    if (chosen) {
      choose_saved_effect_preset(app, preset);
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  return changed;
}

// Preset names come from the user and the presets file: drawn as plain text, never as a label
// (a "##" in a name would otherwise cut it short or change the widget's id).
bool look_combo(QuibApp& app) {
  bool changed = false;
  const std::string current = current_effect_preset_name(app.settings.pre_render_effects, app.saved_presets);
  // The custom-preview flag with an empty preview string leaves the closed combo blank;
  // BeginComboPreview below fills it with the current name as plain text.
  if (outlined_combo("Look", "", ImGuiComboFlags_CustomPreview)) {
    changed = look_list(app);
    ImGui::EndCombo();
  }
  // This runs whether or not the list opened, so the closed combo also shows the current name.
  if (ImGui::BeginComboPreview()) {
    ImGui::TextUnformatted(current.c_str());
    ImGui::EndComboPreview();
  }
  return changed;
}

// Resize callback for an InputText that writes straight into a std::string. When the text outgrows
// the buffer, the string is resized to the new length and the toolkit is handed the string's new
// data pointer.
int grow_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

bool text_field(const char* id, std::string& text) {
  const FieldColors field;
  // The buffer size is capacity + 1 because a std::string's storage always has room for the
  // terminator past its capacity.
  return outlined(ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                   grow_string, &text));
}

bool blur_section(PreRenderEffectsSettings& e) {
  bool changed = false;
  changed |= slider("Box Blur", e.box_blur, 0.0f, 1.0f);
  changed |= slider("Gaussian Blur", e.gaussian_blur, 0.0f, 1.0f);
  changed |= slider<std::uint8_t>("Median Blur", e.median_blur_radius, 0, 4);
  changed |= slider("Bilateral Filter", e.bilateral_strength, 0.0f, 1.0f);
  changed |= slider("Motion Blur", e.motion_blur, 0.0f, 1.0f);
  // The angle is shown only while motion blur is above 0. The stored angle keeps its value while
  // hidden.
  if (e.motion_blur > 0.0f) changed |= slider("Motion Angle", e.motion_blur_angle_deg, 0.0f, 360.0f);
  return changed;
}

bool sharpen_section(PreRenderEffectsSettings& e) {
  bool changed = false;
  changed |= slider("Sharpen", e.sharpen, 0.0f, 1.0f);
  changed |= slider("Unsharp Mask", e.unsharp_amount, 0.0f, 1.0f);
  changed |= enum_combo("Edge Detection", e.edge_detect_mode, EDGE_MODE_LABEL_COUNT, edge_mode_label);
  // Edge Strength appears only once a detection mode other than None is chosen.
  if (e.edge_detect_mode != EdgeMode::None) changed |= slider("Edge Strength", e.edge_detect_strength, 0.0f, 1.0f);
  changed |= slider("Emboss", e.emboss, 0.0f, 1.0f);
  return changed;
}

bool artistic_section(PreRenderEffectsSettings& e) {
  bool changed = false;
  // The explicit uint8_t is needed because the int literals 0 and 16 would otherwise clash with
  // the uint8_t field when T is deduced.
  changed |= slider<std::uint8_t>("Toon Levels", e.toon_levels, 0, 16);
  changed |= slider("Toon Edge", e.toon_edge_strength, 0.0f, 1.0f);
  changed |= slider("Watercolor", e.watercolor, 0.0f, 1.0f);
  changed |= slider<std::uint8_t>("Mosaic / Pixelate", e.pixelate_size, 0, 32);
  changed |= slider("Stipple", e.stipple, 0.0f, 1.0f);
  return changed;
}

using UnitField = float PreRenderEffectsSettings::*;

// One row of a slider table: the visible label and the float member of the effects record that the
// slider edits.
struct UnitSlider {
  const char* label;
  UnitField field;
};

// Strength sliders over 0..1, in the order given.
bool unit_sliders(PreRenderEffectsSettings& e, std::initializer_list<UnitSlider> sliders) {
  bool changed = false;
  for (const UnitSlider& s : sliders) {
    // The label also serves as the id scope, so labels within one table must differ.
    ImGui::PushID(s.label);
    changed |= slider(s.label, e.*s.field, 0.0f, 1.0f);
    ImGui::PopID();
  }
  return changed;
}

bool light_section(PreRenderEffectsSettings& e) {
  return unit_sliders(e, {{"Bloom", &PreRenderEffectsSettings::bloom},
                          {"Vignette", &PreRenderEffectsSettings::vignette},
                          {"Shadow Recovery", &PreRenderEffectsSettings::shadow_recovery},
                          {"Highlight Recovery", &PreRenderEffectsSettings::highlight_recovery}});
}

bool texture_section(PreRenderEffectsSettings& e) {
  return unit_sliders(e, {{"Halftone", &PreRenderEffectsSettings::halftone},
                          {"Noise", &PreRenderEffectsSettings::noise},
                          {"Film Grain", &PreRenderEffectsSettings::film_grain},
                          {"Glitch", &PreRenderEffectsSettings::glitch}});
}

bool morphology_section(PreRenderEffectsSettings& e) {
  bool changed = enum_combo("Operation", e.morphology, MORPHOLOGY_MODE_COUNT, morphology_mode_label);
  // The radius slider covers 1..4 and is shown only while an operation other than None is chosen.
  if (e.morphology != MorphologyMode::None) changed |= slider<std::uint8_t>("Radius", e.morphology_radius, 1, 4);
  return changed;
}

}  // namespace

bool pre_render_effects_window(QuibApp& app, const TextStyle& style, const SavedPresetsWriter& write) {
  PreRenderEffectsSettings& e = app.settings.pre_render_effects;
  bool changed = false;

  wrapped_line("Image-space filters that run after pre-render colors and before ANSI conversion.");
  ImGui::Separator();
  heading("Preset", style);
  changed |= look_combo(app);

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Save As");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(pts(160.0f));
  // The field's result is ignored because typing a name does not change the effects record. The
  // typed name does decide below whether Delete is enabled.
  text_field("##preset_name", app.preset_name);
  ImGui::SameLine();
  const bool save = outlined(ImGui::Button("Save"));
  ImGui::SameLine();
  // Delete stays disabled until the typed name matches a saved preset's name.
  ImGui::BeginDisabled(!saved_preset_name_exists(app.saved_presets, app.preset_name));
  const bool remove = outlined(ImGui::Button("Delete"));
  ImGui::EndDisabled();

  if (outlined(ImGui::CollapsingHeader("Blur & Smooth"))) changed |= blur_section(e);
  if (outlined(ImGui::CollapsingHeader("Sharpen & Edge"))) changed |= sharpen_section(e);
  if (outlined(ImGui::CollapsingHeader("Artistic"))) changed |= artistic_section(e);
  if (outlined(ImGui::CollapsingHeader("Light & Exposure"))) changed |= light_section(e);
  if (outlined(ImGui::CollapsingHeader("Texture & Overlay"))) changed |= texture_section(e);
  if (outlined(ImGui::CollapsingHeader("Morphological"))) changed |= morphology_section(e);

  ImGui::Separator();
  heading("Status", style);
  monospace_line("Preset: " + current_effect_preset_name(e, app.saved_presets), style);
  small_line(effect_preset_description(e, app.saved_presets), style);
  small_line("Color space, channel routing, grading, and quantization still live in Pre-Render Colors.", style);

  // Save and Delete run after the whole window is drawn, so this frame's look list and status
  // lines show the list as it was before the write.
  if (save) save_typed_effect_preset(app, write);
  if (remove) delete_typed_effect_preset(app, write);
  return changed;
}

}  // namespace quib
