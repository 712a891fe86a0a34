#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "quibcore/model/output_profile.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"
#include "quibgui/views/windows_slider.h"

namespace quib {

namespace {

void footer_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

// Height of a one-line footer under a separator.
float footer_height() { return ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y * 2.0f; }

}  // namespace

void show_source_pane(QuibApp& app, ViewContext& view) {
  ImGui::TextUnformatted("Source Image");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(pts(140.0f));
  WindowsSlider<float>(app.source_zoom, 0.1f, 8.0f).text("Zoom").show();
  ImGui::SameLine();
  if (ImGui::Button("Fit")) app.fit_pending = true;
  ImGui::SameLine();
  if (ImGui::Button("Clear Selection")) app.clear_selection();
  if (app.pick_target != PickTarget::None) {
    footer_separator();
    colored_text(fmt::format("Eyedropper: click for {}", pick_target_label(app.pick_target)), col(palette::CYAN));
    ImGui::SameLine();
    if (ImGui::Button("Cancel Pick")) app.cancel_source_color_pick();
  }
  ImGui::Separator();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 area(avail.x, std::max(avail.y - footer_height(), 1.0f));
  ImGui::BeginChild("source_scroll", area, false, ImGuiWindowFlags_HorizontalScrollbar);
  ImFont* mono = view.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  if (!app.source_texture || !app.source_size) {
    empty_pane_message("No source image loaded.", view.fonts.get({FontFamily::Monospace, EMPTY_PANE_POINTS}));
  } else {
    show_source_image(app, view, area);
  }
  ImGui::EndChild();
  ImGui::Separator();
  const std::string source = app.source_size
                                 ? fmt::format("Source {}x{}", app.source_size->width, app.source_size->height)
                                 : std::string("Source not loaded");
  colored_text(source, col(palette::GREY), mono);
  if (const std::optional<std::string> selection = app.selection_status_text()) {
    footer_separator();
    colored_text(*selection, col(palette::GREY), mono);
  }
}

void show_preview_pane(QuibApp& app, ViewContext& view) {
  ImGui::TextUnformatted("ANSI Preview");
  ImGui::Separator();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::BeginChild("ansi_scroll", ImVec2(avail.x, std::max(avail.y - footer_height(), 1.0f)), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  if (!app.preview_texture) {
    empty_pane_message("Load an image to generate ANSI preview.",
                       view.fonts.get({FontFamily::Monospace, EMPTY_PANE_POINTS}));
  } else {
    const ImVec2 size(pts(static_cast<float>(app.preview_texture->width)),
                      pts(static_cast<float>(app.preview_texture->height)));
    if (view.textures != nullptr) ImGui::Image(view.textures->texture_for(*app.preview_texture), size);
    else ImGui::Dummy(size);
  }
  ImGui::EndChild();
  ImGui::Separator();
  ImFont* mono = view.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  const OutputProfile& profile = app.profile();
  colored_text(fmt::format("{} | {} | {}", profile.label, conversion_mode_label(app.settings.mode),
                           scan_resolution_status_text(app.settings.geometric_scan.scan_resolution)),
               col(palette::CYAN), mono);
  footer_separator();
  colored_text(color_mode_name(profile.color_mode), col(palette::GREY), mono);
  footer_separator();
  colored_text(fmt::format("Grid {}x{}", app.preview_grid.width, app.preview_grid.height), col(palette::GREY), mono);
}

}  // namespace quib
