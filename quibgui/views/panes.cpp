/*
 * Draws the two main panes, the source image and the ANSI preview. Each pane has a heading and a
 * scrolling child area, then a wrapped footer of status rows under a separator. The footer rows
 * are built first so their wrapped height can be taken off the space the scroll area gets. Toolbar
 * buttons only set flags or call methods on the app.
 */
#include <algorithm>
#include <span>
#include <string>
#include <vector>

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

// Puts a vertical separator between two items of the same toolbar line.
void footer_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

// Height of a footer under a separator, however many lines it wraps into.
float footer_height(std::span<const RowText> footer, ImFont* font, float width) {
  // The extra two item spacings leave room for the gaps around the separator drawn between the
  // scroll area and the footer.
  return wrapped_row_height(footer, font, width) + ImGui::GetStyle().ItemSpacing.y * 2.0f;
}

void heading(const char* text, const ViewContext& view) {
  ImGui::PushFont(view.fonts.get({FontFamily::Proportional, MAIN_HEADING_POINTS}));
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

// The first row always gives the source size or says it is not loaded; a selection row is added
// only when the app reports one.
std::vector<RowText> source_footer(const QuibApp& app) {
  std::vector<RowText> footer;
  footer.push_back({app.source_size ? fmt::format("Source {}x{}", app.source_size->width, app.source_size->height)
                                    : std::string("Source not loaded"),
                    col(palette::GREY)});
  if (std::optional<std::string> selection = app.selection_status_text())
    footer.push_back({std::move(*selection), col(palette::GREY)});
  return footer;
}

// Three rows: the profile, mode and scan summary in cyan, then the colour mode, then the preview
// grid size.
std::vector<RowText> preview_footer(const QuibApp& app) {
  const OutputProfile& profile = app.profile();
  return {{fmt::format("{} | {} | {}", profile.label, conversion_mode_label(app.settings.mode),
                       scan_resolution_status_text(app.settings.geometric_scan.scan_resolution)),
           col(palette::CYAN)},
          {std::string(color_mode_name(profile.color_mode)), col(palette::GREY)},
          {fmt::format("Grid {}x{}", app.preview_grid.width, app.preview_grid.height), col(palette::GREY)}};
}

}  // namespace

void show_source_pane(QuibApp& app, ViewContext& view) {
  heading("Source Image", view);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(pts(140.0f));
  WindowsSlider<float>(app.source_zoom, 0.1f, 8.0f).text("Zoom").show();
  ImGui::SameLine();
  // Fit only raises a flag; the fitting itself happens where fit_pending is read.
  if (outlined(ImGui::Button("Fit"))) app.fit_pending = true;
  ImGui::SameLine();
  if (outlined(ImGui::Button("Clear Selection"))) app.clear_selection();
  // The eyedropper hint and its cancel button appear only while a colour pick is waiting for a
  // click.
  if (app.pick_target != PickTarget::None) {
    footer_separator();
    colored_text(fmt::format("Eyedropper: click for {}", pick_target_label(app.pick_target)), col(palette::CYAN));
    ImGui::SameLine();
    if (outlined(ImGui::Button("Cancel Pick"))) app.cancel_source_color_pick();
  }
  ImGui::Separator();
  ImFont* mono = view.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  const std::vector<RowText> footer = source_footer(app);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The height is clamped to at least 1 because BeginChild treats zero and negative sizes as
  // fill-remaining-space, which would push the footer out of view.
  const ImVec2 area(avail.x, std::max(avail.y - footer_height(footer, mono, avail.x), 1.0f));
  ImGui::BeginChild("source_scroll", area, false, ImGuiWindowFlags_HorizontalScrollbar);
  if (!app.source_texture || !app.source_size) {
    empty_pane_message("No source image loaded.", view.fonts.get({FontFamily::Monospace, EMPTY_PANE_POINTS}));
  } else {
    // The area size is passed on so the image view can lay itself out against the visible scroll
    // region.
    show_source_image(app, view, area);
  }
  // EndChild is reached on both branches, keeping the Begin and End calls paired.
  ImGui::EndChild();
  ImGui::Separator();
  wrapped_row(footer, mono);
}

void show_preview_pane(QuibApp& app, ViewContext& view) {
  heading("ANSI Preview", view);
  ImGui::Separator();
  ImFont* mono = view.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  const std::vector<RowText> footer = preview_footer(app);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::BeginChild("ansi_scroll", ImVec2(avail.x, std::max(avail.y - footer_height(footer, mono, avail.x), 1.0f)),
                    false, ImGuiWindowFlags_HorizontalScrollbar);
  if (!app.preview_texture) {
    empty_pane_message("Load an image to generate ANSI preview.",
                       view.fonts.get({FontFamily::Monospace, EMPTY_PANE_POINTS}));
  } else {
    // The image is shown at the texture's pixel dimensions converted with pts.
    const ImVec2 size(pts(static_cast<float>(app.preview_texture->width)),
                      pts(static_cast<float>(app.preview_texture->height)));
    if (view.textures != nullptr) ImGui::Image(view.textures->texture_for(*app.preview_texture), size);
    else ImGui::Dummy(size);
  }
  ImGui::EndChild();
  ImGui::Separator();
  wrapped_row(footer, mono);
}

}  // namespace quib
