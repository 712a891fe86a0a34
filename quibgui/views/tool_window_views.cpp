#include <cfloat>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>

#include "quibapp/windows/colors_window_rules.h"
#include "quibapp/windows/effects_window_rules.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/panel.h"
#include "quibgui/views/pre_render_colors_window.h"
#include "quibgui/views/pre_render_effects_window.h"
#include "quibgui/views/text_style.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/tool_window_bodies.h"
#include "quibgui/views/widgets.h"

namespace quib {

namespace {

// Around the contents of a native tool window, in points.
constexpr float NATIVE_WINDOW_MARGIN = 10.0f;

// The common body of every tool window: its text style and a scroll area that fills the window.
void tool_window_contents(const ToolWindowTraits& window_info, QuibApp& app, ViewContext& view, float font_size) {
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

// Inside the main window: a movable, resizable floating window with a close button.
void show_embedded(const ToolWindowTraits& window_info, QuibApp& app, ViewContext& view) {
  bool& open = app.is_open(window_info.window);
  // Where it opens is the embedded default position; a spawn position has no use here.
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

// The body of a native tool window, drawn in its own context: the whole window is one panel.
bool native_body(const ToolWindowTraits& window_info, QuibApp& app, ViewContext& view, bool close_requested) {
  apply_theme(app.interface_zoom_factor);
  bool& open = app.is_open(window_info.window);
  if (close_requested) open = false;
  PanelScope panel(std::string(window_info.viewport_id).c_str(), ImVec2(0, 0), ImGui::GetIO().DisplaySize,
                   col(palette::PANEL), pts(NATIVE_WINDOW_MARGIN, NATIVE_WINDOW_MARGIN));
  tool_window_contents(window_info, app, view, app.floating_panel_font_size);
  return open;
}

// True when the window was drawn in a native window of its own.
bool show_native(const ToolWindowTraits& window_info, QuibApp& app, ViewContext& view) {
  if (view.native_windows == nullptr || !view.native_windows->available()) return false;
  std::optional<Vec2f>& spawn = app.pending_spawn[static_cast<std::size_t>(window_info.window)];
  const bool focus = app.pending_focus == window_info.window;
  const NativeToolWindows::Request request{window_info, spawn, focus, app.interface_zoom_factor};
  const std::optional<std::string> failure = view.native_windows->show(
      request, [&](bool close_requested) { return native_body(window_info, app, view, close_requested); });
  if (failure) {
    // Said once: from now on every tool window opens inside the main window.
    app.status = fmt::format("Tool windows open inside the main window: {}", *failure);
    return false;
  }
  // Applied once, so the user's later moves stick.
  spawn.reset();
  if (focus) app.pending_focus.reset();
  return true;
}

}  // namespace

void show_tool_windows(QuibApp& app, ViewContext& view) {
  for (const ToolWindowTraits& window_info : TOOL_WINDOWS) {
    if (!app.is_open(window_info.window)) continue;
    if (!show_native(window_info, app, view)) show_embedded(window_info, app, view);
  }
}

void show_window_buttons(QuibApp& app, ViewContext& view, bool& chosen) {
  for (const ToolWindowTraits& window_info : TOOL_WINDOWS) {
    ImGui::PushID(static_cast<int>(window_info.window));
    if (outlined(ImGui::Button(std::string(window_info.title).c_str()))) {
      app.open_or_focus(window_info.window, view.main_geometry);
      chosen = true;
    }
    ImGui::PopID();
  }
}

}  // namespace quib
