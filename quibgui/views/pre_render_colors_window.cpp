/*
 * Draws the pre-render colour tool window. A working colour space choice comes first, then
 * collapsible sections of sliders, checkboxes, combos, hue pickers and RGB editors that edit the
 * app's pre-render colour settings in place. Each helper returns whether it changed a value, and
 * the results are OR-ed into one flag for the caller. Hue pickers also start or cancel an
 * eyedropper pick on the source pane, which needs a loaded image.
 */
#include "quibgui/views/pre_render_colors_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "quibapp/windows/colors_window_rules.h"
#include "quibgui/views/pre_render_controls.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"

namespace quib {

namespace {

constexpr std::string_view NO_SOURCE_FOR_PICK = "Load an image to sample hues from the source pane.";

// Label, a swatch of the hue that opens a popup with its slider, and the eyedropper button.
bool hue_picker_row(QuibApp& app, const TextStyle& style, const char* label, float& hue_deg, PickTarget target) {
  bool changed = false;
  // The label scopes the IDs, so several picker rows can all use the same swatch and popup names
  // without clashing.
  ImGui::PushID(label);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  const std::array<std::uint8_t, 3> swatch = hue_swatch_rgb(hue_deg);
  if (ImGui::ColorButton("##swatch", rgb4(swatch[0], swatch[1], swatch[2]), ImGuiColorEditFlags_NoTooltip,
                         pts(36.0f, 0.0f))) {
    // The swatch opens a popup holding the hue slider; BeginPopup below draws it on every frame it
    // stays open.
    ImGui::OpenPopup("hue_popup");
  }
  if (ImGui::BeginPopup("hue_popup")) {
    changed |= slider("Hue", hue_deg, 0.0f, 360.0f);
    ImGui::TextUnformatted(fmt::format("{:.0f}\u00b0", hue_deg).c_str());
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  const bool loaded = app.source_loaded();
  ImGui::BeginDisabled(!loaded);
  // The same button starts a pick for this target or cancels it when this target is already
  // waiting.
  if (outlined(ImGui::Button(app.pick_target == target ? "Cancel Pick" : "Pick Image"))) toggle_source_color_pick(app, target);
  ImGui::EndDisabled();
  // The hint explains why the pick button is disabled.
  if (!loaded) colored_text(NO_SOURCE_FOR_PICK, col(palette::GREY), style.small);
  ImGui::PopID();
  return changed;
}

// Label, three 0..255 drag fields and a swatch in the colour.
bool rgb_editor(const char* label, std::array<std::uint8_t, 3>& color) {
  static constexpr std::array<const char*, 3> FORMATS = {"R %d", "G %d", "B %d"};
  bool changed = false;
  ImGui::PushID(label);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  for (int i = 0; i < 3; ++i) {
    ImGui::PushID(i);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(pts(62.0f));
    // DragInt edits an int, so each byte channel is copied out and written back only when dragged.
    int v = color[static_cast<std::size_t>(i)];
    bool dragged = false;
    {
      const FieldColors field;
      dragged = outlined(ImGui::DragInt("##channel", &v, 1.0f, 0, 255, FORMATS[static_cast<std::size_t>(i)],
                                        ImGuiSliderFlags_AlwaysClamp));
    }
    if (dragged) {
      // Change is reported only when the byte really differs, so dragging past 255 on a channel
      // already at 255 changes nothing.
      const auto byte = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      changed |= byte != color[static_cast<std::size_t>(i)];
      color[static_cast<std::size_t>(i)] = byte;
    }
    ImGui::PopID();
  }
  ImGui::SameLine();
  // The swatch follows the edited values in the same frame.
  colored_text("\u25a0\u25a0", rgb(color[0], color[1], color[2]));
  ImGui::PopID();
  return changed;
}

bool channel_section(PreRenderColorSettings& c) {
  bool changed = false;
  changed |= enum_combo("Output R", c.out_r_source, CHANNEL_SOURCE_COUNT, channel_source_label);
  changed |= enum_combo("Output G", c.out_g_source, CHANNEL_SOURCE_COUNT, channel_source_label);
  changed |= enum_combo("Output B", c.out_b_source, CHANNEL_SOURCE_COUNT, channel_source_label);
  changed |= outlined_checkbox("Zero R", &c.zero_red);
  ImGui::SameLine();
  changed |= outlined_checkbox("Zero G", &c.zero_green);
  ImGui::SameLine();
  changed |= outlined_checkbox("Zero B", &c.zero_blue);
  changed |= slider("Red Gain", c.red_gain, 0.0f, 3.0f);
  changed |= slider("Green Gain", c.green_gain, 0.0f, 3.0f);
  changed |= slider("Blue Gain", c.blue_gain, 0.0f, 3.0f);
  return changed;
}

// The clamp note appears only when white_level_clamp_note_shown reports that case for the current
// settings.
bool levels_section(PreRenderColorSettings& c, const TextStyle& style) {
  bool changed = false;
  changed |= slider("Black Level", c.black_level, 0.0f, 0.99f);
  changed |= slider("White Level", c.white_level, 0.01f, 1.0f);
  changed |= slider("Brightness", c.brightness, -1.0f, 1.0f);
  changed |= slider("Contrast", c.contrast, 0.0f, 3.0f);
  changed |= slider("Gamma", c.gamma, 0.2f, 3.0f);
  changed |= outlined_checkbox("Histogram Equalization", &c.histogram_equalization);
  changed |= slider("CLAHE", c.clahe_strength, 0.0f, 1.0f);
  if (white_level_clamp_note_shown(c))
    colored_text("White level is clamped above black level.", col(palette::GREY), style.monospace);
  return changed;
}

bool effects_section(PreRenderColorSettings& c) {
  bool changed = false;
  changed |= outlined_checkbox("Invert", &c.invert);
  changed |= slider("Sepia", c.sepia, 0.0f, 1.0f);
  changed |= slider("Grayscale Tint", c.grayscale_tint_strength, 0.0f, 1.0f);
  // The tint hue slider shows only while tint strength is above zero; the stored hue is kept while
  // hidden.
  if (c.grayscale_tint_strength > 0.0f) changed |= slider("Tint Hue", c.grayscale_tint_hue_deg, 0.0f, 360.0f);
  changed |= slider("Colorize", c.colorize_strength, 0.0f, 1.0f);
  // The dark and light colorize colours are editable only while colorize is active.
  if (c.colorize_strength > 0.0f) {
    changed |= rgb_editor("Dark", c.colorize_dark);
    changed |= rgb_editor("Light", c.colorize_light);
  }
  // Posterize and quantize store bytes, so their sliders use the uint8_t form with integer ranges.
  changed |= slider<std::uint8_t>("Posterize", c.posterize_levels, 0, 16);
  changed |= slider("Solarize", c.solarize_threshold, 0.0f, 1.0f);
  changed |= slider<std::uint8_t>("Quantize", c.quantize_colors, 0, 32);
  return changed;
}

// Takes the whole app rather than the settings alone because hue pickers need the source state and
// the pick target.
bool selective_section(QuibApp& app, const TextStyle& style) {
  PreRenderColorSettings& c = app.settings.pre_render_colors;
  bool changed = false;
  changed |= outlined_checkbox("Color Mask", &c.color_mask_enabled);
  if (c.color_mask_enabled) {
    wrapped_line("Pick the hue to keep. Everything else is pushed toward gray.");
    changed |= hue_picker_row(app, style, "Mask Color", c.color_mask_hue_deg, PickTarget::MaskColor);
    changed |= slider("Tolerance", c.color_mask_width_deg, 1.0f, 180.0f);
  }
  changed |= outlined_checkbox("Color Replace", &c.color_replace_enabled);
  if (c.color_replace_enabled) {
    wrapped_line("Choose the source hue and the replacement hue visually.");
    changed |= hue_picker_row(app, style, "From Color", c.color_replace_from_hue_deg, PickTarget::ReplaceSourceColor);
    changed |= slider("Source Tolerance", c.color_replace_width_deg, 1.0f, 180.0f);
    changed |= hue_picker_row(app, style, "To Color", c.color_replace_to_hue_deg, PickTarget::ReplaceTargetColor);
    changed |= slider("Replace Strength", c.color_replace_strength, 0.0f, 1.0f);
  }
  return changed;
}

bool grading_section(PreRenderColorSettings& c) {
  bool changed = false;
  changed |= slider("Shadows Hue", c.shadows_hue_deg, 0.0f, 360.0f);
  changed |= slider("Shadows Amount", c.shadows_amount, -1.0f, 1.0f);
  changed |= slider("Midtones Hue", c.midtones_hue_deg, 0.0f, 360.0f);
  changed |= slider("Midtones Amount", c.midtones_amount, -1.0f, 1.0f);
  changed |= slider("Highlights Hue", c.highlights_hue_deg, 0.0f, 360.0f);
  changed |= slider("Highlights Amount", c.highlights_amount, -1.0f, 1.0f);
  return changed;
}

}  // namespace

// Returns true when any visible control changed a setting this frame.
bool pre_render_colors_window(QuibApp& app, const TextStyle& style) {
  PreRenderColorSettings& c = app.settings.pre_render_colors;
  bool changed = false;

  heading("Color Space", style);
  wrapped_line("Build a working source image before edge detection and ANSI conversion.");
  changed |= enum_combo("Working space", c.color_space, PRE_RENDER_COLOR_SPACE_COUNT, pre_render_color_space_label);
  // The threshold control applies only to the black and white working space.
  if (c.color_space == PreRenderColorSpace::BlackWhite) changed |= slider("Threshold", c.bw_threshold, 0.0f, 1.0f);

  // A section's controls are drawn, and can report changes, only while its header is expanded.
  if (outlined(ImGui::CollapsingHeader("Per-Channel Manipulations"))) changed |= channel_section(c);
  if (outlined(ImGui::CollapsingHeader("Brightness & Contrast"))) changed |= levels_section(c, style);
  if (outlined(ImGui::CollapsingHeader("Hue / Saturation / Value"))) {
    changed |= slider("Hue Rotate", c.hue_rotate_deg, -180.0f, 180.0f);
    changed |= slider("Saturation", c.saturation, 0.0f, 3.0f);
    changed |= slider("Value", c.value, 0.0f, 3.0f);
  }
  if (outlined(ImGui::CollapsingHeader("Color Effects"))) changed |= effects_section(c);
  if (outlined(ImGui::CollapsingHeader("Selective Color Operations"))) changed |= selective_section(app, style);
  if (outlined(ImGui::CollapsingHeader("White Balance"))) {
    changed |= slider("Temperature", c.white_balance_temperature, -1.0f, 1.0f);
    changed |= slider("Tint", c.white_balance_tint, -1.0f, 1.0f);
  }
  if (outlined(ImGui::CollapsingHeader("Color Grading"))) changed |= grading_section(c);

  ImGui::Separator();
  // The closing lines restate the chosen working space and how the non-RGB spaces are shown.
  monospace_line(fmt::format("Current space: {}", pre_render_color_space_label(c.color_space)), style);
  small_line("HSV, Lab, YCrCb, and XYZ are shown as channel-mapped working views.", style);
  return changed;
}

}  // namespace quib
