#include <cfloat>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "quibgui/app/windows/colors_window_rules.h"
#include "quibgui/app/windows/effects_window_rules.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/pre_render_colors_window.h"
#include "quibgui/views/pre_render_effects_window.h"
#include "quibgui/views/text_style.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/tool_window_bodies.h"
#include "quibgui/views/widgets.h"

namespace quib {

namespace {

// The common body of every tool window: its text style and a scroll area that fills the window.
void tool_window_contents(const ToolWindowSpec& window_info, QuibApp& app, ViewContext& view, float font_size) {
  FloatingTextScope text(view.fonts, font_size);
  ImGui::BeginChild(std::string(window_info.scroll_id).c_str(), ImVec2(0, 0), false);
  std::optional<std::string> job;
  switch (window_info.window) {
    case ToolWindow::ConversionControls: job = conversion_controls_window(app, view, text.style()); break;
    case ToolWindow::RenderStyles: job = render_styles_window(app, text.style()); break;
    case ToolWindow::PreRenderColors:
      if (pre_render_colors_window(app, text.style()))
        job = pre_render_colors_job_label(app.settings.pre_render_colors.color_space);
      break;
    case ToolWindow::PreRenderEffects:
      if (pre_render_effects_window(app, text.style(), app.write_saved_presets))
        job = std::string(PRE_RENDER_EFFECTS_JOB_LABEL);
      break;
    case ToolWindow::PostRender: job = postrender_window(app, text.style()); break;
    default: break;
  }
  ImGui::EndChild();
  if (job) app.queue_render_job(*job);
}

}  // namespace

void show_tool_windows(QuibApp& app, ViewContext& view) {
  for (const ToolWindowSpec& window_info : TOOL_WINDOWS) {
    bool& open = app.is_open(window_info.window);
    if (!open) continue;
    // Drawn inside the main window: the toolkit has no native child windows, so a spawn position
    // computed for one is consumed without effect and the embedded default position applies.
    app.pending_spawn[static_cast<std::size_t>(window_info.window)].reset();
    if (app.pending_focus == window_info.window) {
      ImGui::SetNextWindowFocus();
      app.pending_focus.reset();
    }
    ImGui::SetNextWindowPos(pts(window_info.embedded_position.x, window_info.embedded_position.y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(pts(window_info.inner_size.x, window_info.inner_size.y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(pts(window_info.min_inner_size.x, window_info.min_inner_size.y), ImVec2(FLT_MAX, FLT_MAX));
    const std::string title = std::string(window_info.title) + "###" + std::string(window_info.viewport_id);
    ImGui::PushFont(view.fonts.get({FontFamily::Proportional, floating_text_sizes(app.floating_panel_font_size).body}));
    const bool visible = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse);
    ImGui::PopFont();
    if (visible) tool_window_contents(window_info, app, view, app.floating_panel_font_size);
    ImGui::End();
  }
}

void show_window_buttons(QuibApp& app, ViewContext& view, bool& chosen) {
  for (const ToolWindowSpec& window_info : TOOL_WINDOWS) {
    ImGui::PushID(static_cast<int>(window_info.window));
    if (outlined(ImGui::Button(std::string(window_info.title).c_str()))) {
      app.open_or_focus(window_info.window, view.main_geometry);
      chosen = true;
    }
    ImGui::PopID();
  }
}

}  // namespace quib
