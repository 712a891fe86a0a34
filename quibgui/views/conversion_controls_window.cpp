/*
 * Draws the body of the conversion controls tool window, with every section editing app.settings
 * in place. Most sections return whether they changed something. Edge-outline changes and all
 * other changes are collected in separate flags and passed to conversion_controls_job, whose
 * result is the window's return value. The Coverage Ramp and XBIN Font sections appear only for
 * the modes that use them. Shared helpers for choice rows, combos, sliders and drag fields push
 * ImGui IDs so that repeated labels stay distinct.
 */
#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "quibcore/fonts/glyph_labels.h"
#include "quibcore/model/enums.h"
#include "quibcore/model/output_target.h"
#include "quibapp/windows/tool_window_rules.h"
#include "quibgui/views/tool_window_bodies.h"
#include "quibgui/views/widgets.h"
#include "quibgui/views/windows_slider.h"

namespace quib {

namespace {

// The bounds are held as uint64_t and uint8_t because DragScalar with U64 or U8 reads its min and
// max through pointers to that type.
constexpr ImU32 ROW_NUMBER_GREY = IM_COL32(150, 150, 150, 255);
constexpr std::uint64_t GRID_MIN = GRID_MIN_CELLS;
constexpr std::uint64_t GRID_MAX = GRID_MAX_CELLS;
constexpr std::uint8_t PERCENT_MIN = 0;
constexpr std::uint8_t PERCENT_MAX = 100;

// The explicit end pointer means the view need not be null-terminated.
void text(std::string_view s) {
  ImGui::TextUnformatted(s.data(), s.data() + s.size());
}

// A wrap position of 0 wraps at the right edge of the available content region.
void wrapped(std::string_view s) {
  ImGui::PushTextWrapPos(0.0f);
  text(s);
  ImGui::PopTextWrapPos();
}

// One row of choices; true when a new one was picked.
template <class T>
bool choice_row(T& value, std::span<const std::pair<T, std::string_view>> choices) {
  // Reports a change only when the clicked choice differs from the current one, so clicking the
  // already selected entry counts as no change.
  bool changed = false;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& [choice, label] = choices[i];
    // IDs are pushed by index because labels need not be unique.
    ImGui::PushID(static_cast<int>(i));
    if (i > 0) ImGui::SameLine();
    const std::string text_label(label);
    if (choice_selectable(text_label.c_str(), value == choice, ImGui::CalcTextSize(text_label.c_str())) &&
        value != choice) {
      value = choice;
      changed = true;
    }
    ImGui::PopID();
  }
  return changed;
}

// A WindowsSlider and a drag field side by side for one column or row count.
bool extent_row(const char* label, std::uint64_t& value) {
  ImGui::PushID(label);
  text(label);
  ImGui::SameLine();
  // The slider works on size_t, so the value makes a round trip through a copy; the drag field
  // then edits the same value and clamps it to GRID_MIN..GRID_MAX.
  std::size_t as_size = value;
  // The slider takes half of the remaining width, and the drag field, given -1, takes the rest.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
  bool changed = WindowsSlider<std::size_t>(as_size, GRID_MIN, GRID_MAX).text("##slider").show();
  value = as_size;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1.0f);
  {
    // The block limits field's lifetime to the drag field call alone.
    const FieldColors field;
    changed |= outlined(ImGui::DragScalar("##drag", ImGuiDataType_U64, &value, 1.0f, &GRID_MIN, &GRID_MAX, "%llu",
                                          ImGuiSliderFlags_AlwaysClamp));
  }
  ImGui::PopID();
  return changed;
}

bool mode_section(QuibApp& app, const TextStyle& style) {
  section_heading("Conversion Mode", style);
  static constexpr std::array<std::pair<ConversionMode, std::string_view>, 4> MODES{{
      {ConversionMode::GeometricScan, "Mode 1"},
      {ConversionMode::CoverageRamp, "Mode 2"},
      {ConversionMode::ReservedMode3, "Mode 3"},
      {ConversionMode::XbinFont, "Mode 4"},
  }};
  // The profile sync runs every frame, not only after a pick, and it sets the status text whenever
  // it returns true.
  const bool changed = choice_row<ConversionMode>(app.settings.mode, MODES);
  if (sync_output_profile_for_mode(app.settings, app.output_profile_index))
    app.status = std::string(STATUS_MODE4_XBIN);
  return changed;
}

bool output_section(QuibApp& app, const TextStyle& style) {
  section_heading("Output Mode", style);
  wrapped("Current export target for the live ANSI preview.");
  std::size_t index = app.output_profile_index;
  bool changed = false;
  // In Mode 4 the only choice offered is profile index 4, so this row can show XBIN but never pick
  // anything else.
  if (app.settings.mode == ConversionMode::XbinFont) {
    wrapped("Mode 4 is locked to XBIN so the custom font and bright backgrounds survive export.");
    static constexpr std::array<std::pair<std::size_t, std::string_view>, 1> LOCKED{{{4, "XBIN"}}};
    changed = choice_row<std::size_t>(index, LOCKED);
  } else {
    // The numbers are profile indices, not positions in the row; index 3 is not offered here.
    static constexpr std::array<std::pair<std::size_t, std::string_view>, 4> TARGETS{
        {{0, "ANSI"}, {1, "iCE ANSI"}, {2, "ANSI-256"}, {4, "XBIN"}}};
    changed = choice_row<std::size_t>(index, TARGETS);
  }
  // index starts as the current profile and is committed through set_output_profile only when the
  // row reports a pick.
  if (changed) set_output_profile(app.settings, app.output_profile_index, index);
  return changed;
}

bool size_section(QuibApp& app, const TextStyle& style) {
  ConversionSettings& s = app.settings;
  section_heading("Output Size", style);
  wrapped("Default target is 80 columns with auto-calculated rows from the image.");
  // With auto rows set, the Rows editor is replaced by app.preview_grid.height, or by a hint when
  // no source is loaded.
  bool changed = outlined_checkbox("Auto rows", &s.auto_rows);
  changed |= extent_row("Columns", s.columns);
  if (s.auto_rows) {
    text(app.source_loaded() ? fmt::format("Rows: auto ({})", app.preview_grid.height)
                             : std::string("Rows: auto (load an image to calculate)"));
  } else {
    changed |= extent_row("Rows", s.rows);
  }
  // Values from a profile file, or typed into a field, never survive outside 1..500.
  changed |= clamp_grid_extent(s.columns);
  // Rows is clamped as well, even while auto rows hides its editor.
  changed |= clamp_grid_extent(s.rows);
  return changed;
}

bool sampling_section(QuibApp& app, const TextStyle& style) {
  section_heading("Sampling", style);
  text("Shared scan preset:");
  static constexpr std::array<std::pair<ScanResolution, std::string_view>, 3> SCANS{{
      {ScanResolution::Block4x8Sample2x2, "4x8 / 2x2"},
      {ScanResolution::Block8x16Sample4x4, "8x16 / 4x4"},
      {ScanResolution::AdaptiveMixed, "Adaptive"},
  }};
  // Edits geometric_scan.scan_resolution directly, and its change flag is the section's result.
  return choice_row<ScanResolution>(app.settings.geometric_scan.scan_resolution, SCANS);
}

bool ramp_rows(QuibApp& app, const TextStyle& style) {
  CoverageRampSettings& ramp = app.settings.coverage_ramp;
  bool changed = false;
  const std::string current = current_coverage_ramp_text(ramp);
  // Picking a preset replaces the whole ramp settings and closes the combo popup; the preset
  // buttons use the monospace font.
  if (outlined_combo("Preset", current.c_str())) {
    ImGui::PushFont(style.monospace);
    for (const CoverageRampPreset& preset : COVERAGE_RAMP_PRESETS) {
      // IDs are pushed by preset key, so buttons with equal text stay distinct.
      ImGui::PushID(preset.key.data(), preset.key.data() + preset.key.size());
      if (outlined(ImGui::Button(ramp_preset_text(preset).c_str()))) {
        ramp = coverage_ramp_settings_from_preset(preset.entries);
        changed = true;
        ImGui::CloseCurrentPopup();
      }
      ImGui::PopID();
    }
    ImGui::PopFont();
    ImGui::EndCombo();
  }
  // Only up to COVERAGE_RAMP_MAX_ENTRIES rows are drawn; if that were 12, a ramp with 15 entries
  // would show 12 rows.
  const std::size_t rows = std::min(ramp.entries.size(), COVERAGE_RAMP_MAX_ENTRIES);
  for (std::size_t row = 0; row < rows; ++row) {
    CoverageRampEntry& entry = ramp.entries[row];
    ImGui::PushID(static_cast<int>(row));
    changed |= outlined_checkbox("##enabled", &entry.enabled);
    ImGui::SameLine();
    // Row numbers are one-based and padded to two characters, e.g. row 0 shows " 1".
    colored_text(fmt::format("{:2}", row + 1), ROW_NUMBER_GREY, style.monospace);
    ImGui::SameLine();
    ImGui::PushID("mode2_ramp_code");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
    if (outlined_combo("##code", cp437_combo_label(entry.code).c_str())) {
      // All 256 byte values are offered as glyphs; selecting the current one is not a change.
      for (int code = 0; code < 256; ++code) {
        ImGui::PushID(code);
        const auto glyph = static_cast<std::uint8_t>(code);
        if (choice_selectable(cp437_combo_label(glyph).c_str(), entry.code == glyph) && entry.code != glyph) {
          entry.code = glyph;
          changed = true;
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
    // The slider and the drag field edit the same coverage_percent, both held to 0..100; the
    // slider leaves the number to the drag field.
    changed |= WindowsSlider<std::uint8_t>(entry.coverage_percent, PERCENT_MIN, PERCENT_MAX)
                   .text("%")
                   .show_value(false)
                   .show();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    {
      const FieldColors field;
      changed |= outlined(ImGui::DragScalar("##percent", ImGuiDataType_U8, &entry.coverage_percent, 1.0f,
                                            &PERCENT_MIN, &PERCENT_MAX, "%u", ImGuiSliderFlags_AlwaysClamp));
    }
    ImGui::PopID();
  }
  return changed;
}

void font_section(QuibApp& app, ViewContext& view, const TextStyle& style) {
  section_heading("XBIN Font", style);
  wrapped("Mode 4 uses a protected 8x16 custom font bank.");
  wrapped("ASCII, space, and the core block/shade glyphs stay intact.");
  wrapped(
      "Unused extended slots are repurposed for extra ramps, corners, diagonals, bands, and dither shapes.");
  ImGui::Separator();
  wrapped(mode4_font_text(app.custom_font_path));
  // The button is always drawn, but the dialog is tried only when a dialog service exists and
  // dialogs_available allows it.
  if (outlined(ImGui::Button("Load FNT/XBIN/ADF")) && view.dialogs != nullptr && dialogs_available(*view.dialogs, app.status)) {
    const FileFilter filters[] = {mode4_font_filter()};
    // A cancelled pick yields no path and loads nothing.
    if (std::optional<std::filesystem::path> picked =
            view.dialogs->pick_file("Load FNT/XBIN/ADF", filters, app.open_dialog_dir()))
      load_mode4_font(app, *picked);
  }
  // Use Built-In stays on the Load button's line only if the space left exceeds its width; e.g.
  // with 400 available, a 180 Load button and 8 spacing, 212 remain, so a 120-wide button fits.
  const float use_width = ImGui::CalcTextSize("Use Built-In").x + ImGui::GetStyle().FramePadding.x * 2.0f;
  if (ImGui::GetContentRegionAvail().x - ImGui::GetItemRectSize().x - ImGui::GetStyle().ItemSpacing.x >
      use_width)
    ImGui::SameLine();
  // Disabled while custom_font is null.
  ImGui::BeginDisabled(app.custom_font == nullptr);
  if (outlined(ImGui::Button("Use Built-In"))) use_builtin_mode4_font(app);
  ImGui::EndDisabled();
  wrapped(
      "Custom fonts accept raw 8x16 banks, XBIN files with embedded 256-char fonts, and ArtWorx ADF files.");
}

// Enumerates the options by casting 0..N-1 to E, so E's values must run contiguously from zero;
// `name` gives each option its label.
template <class E, std::size_t N>
bool enum_combo(const char* label, E& value, std::string_view (*name)(E)) {
  bool changed = false;
  if (outlined_combo(label, std::string(name(value)).c_str())) {
    for (std::size_t i = 0; i < N; ++i) {
      const auto option = static_cast<E>(i);
      ImGui::PushID(static_cast<int>(i));
      if (choice_selectable(std::string(name(option)).c_str(), option == value) && option != value) {
        value = option;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

}  // namespace

std::optional<std::string_view> conversion_controls_window(QuibApp& app, ViewContext& view,
                                                           const TextStyle& style) {
  ConversionSettings& s = app.settings;
  bool other = mode_section(app, style);
  ImGui::Separator();
  other |= output_section(app, style);
  ImGui::Separator();
  other |= size_section(app, style);
  ImGui::Separator();
  other |= sampling_section(app, style);
  // Mode 3 reuses the Mode 2 ramp editor and shows only a different explanation.
  if (s.mode == ConversionMode::CoverageRamp || s.mode == ConversionMode::ReservedMode3) {
    ImGui::Separator();
    section_heading("Coverage Ramp", style);
    wrapped(s.mode == ConversionMode::ReservedMode3
                ? "Mode 3 reuses the ramp but samples the source on an interlaced checker pattern."
                : "Up to 12 CP437 glyphs with editable foreground coverage.");
    other |= ramp_rows(app, style);
  }
  if (s.mode == ConversionMode::XbinFont) {
    ImGui::Separator();
    font_section(app, view, style);
  }

  ImGui::Separator();
  section_heading("Edge Outline", style);
  GeometricScanSettings& scan = s.geometric_scan;
  // Edge detection and outline strength feed `edge`, not `other`, so conversion_controls_job can
  // tell an edge-only change apart.
  bool edge = enum_combo<EdgeMode, 4>("Detection", scan.edge_mode, edge_mode_label);
  edge |= WindowsSlider<float>(scan.edge_outline_strength, 0.0f, 2.0f).text("Black outline strength").show();

  ImGui::Separator();
  section_heading("Color Metric", style);
  other |=
      enum_combo<ColorMetric, COLOR_METRIC_COUNT>("Palette match", scan.color_metric, color_metric_label);

  ImGui::Separator();
  section_heading("Status", style);
  // The status lines are rebuilt every frame from the settings, the profile, whether a source is
  // loaded and the preview height.
  for (const std::string& line :
       conversion_status_lines(s, app.profile(), app.source_loaded(), app.preview_grid.height))
    status_text(line, style);

  return conversion_controls_job(edge, other);
}

}  // namespace quib
