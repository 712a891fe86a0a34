/*
 * Draws the status bar as a panel pinned to the bottom edge of the main viewport. Its single row
 * holds groups separated by vertical lines: a spinner while a render is busy, the status message,
 * then the source path, a mode, profile and sampling chip, the target chip, the UI zoom chip, the
 * source size and the selection text. The path, source size and selection groups appear only when
 * that state is present.
 */
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "quibcore/model/output_target.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/panel.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"

namespace quib {

namespace {

// A rotating arc of the frame height; asks for the next frame so the worker's events keep flowing.
void spinner(QuibApp& app) {
  const float size = ImGui::GetFrameHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 centre(pos.x + size * 0.5f, pos.y + size * 0.5f);
  // The arc's start angle advances 6 radians per second. The arc spans 4.2 radians, so it leaves a
  // gap that shows the rotation.
  const float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, size * 0.35f, t, t + 4.2f, 24);
  draw->PathStroke(col(palette::TEXT), 0, pts(2.0f));
  // The arc is drawn straight to the draw list without taking layout space, so the Dummy reserves
  // its square for the SameLine that follows.
  ImGui::Dummy(ImVec2(size, size));
  // The spinner is drawn only while a render is busy, so repaints are requested only during that
  // time.
  app.repaint_requested = true;
}

void group_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

}  // namespace

void show_status_bar(QuibApp& app, ViewContext& view) {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  const float height = pts(STATUS_BAR_POINTS);
  const ImVec2 pos(main->Pos.x, main->Pos.y + main->Size.y - height);
  PanelScope panel("status_bar", pos, ImVec2(main->Size.x, height), col(palette::SURFACE), pts(8.0f, 0.0f));
  // Moving the cursor down by half the spare height centres one frame-height row vertically in the
  // bar.
  ImGui::SetCursorPosY((height - ImGui::GetFrameHeight()) * 0.5f);
  ImFont* mono = view.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  ImFont* small_mono = view.fonts.get({FontFamily::Monospace, MAIN_SMALL_MONO_POINTS});

  if (app.render_busy) {
    spinner(app);
    ImGui::SameLine();
  }
  // The status message is cut to a width of 240, and the path below to 280.
  truncated_text(app.status, 240.0f, col(palette::TEXT));
  if (app.source_path) {
    group_separator();
    truncated_text(app.source_path->string(), 280.0f, col(palette::TEXT), small_mono);
  }
  group_separator();
  const std::string sampling(scan_resolution_status_text(app.settings.geometric_scan.scan_resolution));
  color_chip(fmt::format("{} | {} | {}", conversion_mode_label(app.settings.mode), app.profile().label, sampling),
             col(palette::PINK), mono);
  group_separator();
  const std::uint64_t grid_rows = app.preview_grid.height;
  color_chip(fmt::format("Target {}", current_target_text(app.settings, app.source_loaded(), grid_rows)),
             col(palette::CYAN), mono);
  group_separator();
  color_chip(fmt::format("UI {}", interface_zoom_label(app.interface_zoom_factor)), col(palette::AMBER), mono);
  if (app.source_size) {
    group_separator();
    colored_text(fmt::format("Source {}x{}", app.source_size->width, app.source_size->height), col(palette::AMBER),
                 mono);
  }
  if (const std::optional<std::string> selection = app.selection_status_text()) {
    group_separator();
    colored_text(*selection, col(palette::GREEN), mono);
  }
}

}  // namespace quib
