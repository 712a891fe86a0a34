#include "quibgui/views/app_frame.h"

#include "quibcore/model/output_target.h"
#include "quibgui/views/theme.h"

namespace quib {

namespace {

void step(ViewContext& view, FrameStep s) {
  if (view.trace != nullptr) view.trace->push_back(s);
}

}  // namespace

void run_app_frame(QuibApp& app, ViewContext& view) {
  view.crosshair_cursor = false;
  step(view, FrameStep::Theme);
  apply_theme(app.interface_zoom_factor);
  step(view, FrameStep::SyncProfile);
  sync_output_profile_for_mode(app.settings, app.output_profile_index);
  // Worker results land before anything is drawn, so every pane shows this frame's state.
  step(view, FrameStep::PollEvents);
  app.poll_render_events();
  step(view, FrameStep::DroppedFiles);
  app.handle_dropped_files(view.dropped_files);
  view.dropped_files.clear();
  step(view, FrameStep::Shortcuts);
  handle_shortcuts(app, view);
  // Tool windows run before the main panels: a job they queue shows in this frame's status bar.
  step(view, FrameStep::ToolWindows);
  show_tool_windows(app, view);
  step(view, FrameStep::TopPanel);
  const float top_height = show_top_panel(app, view);
  step(view, FrameStep::SavePopup);
  show_save_popup(app, view);
  step(view, FrameStep::WindowPicker);
  show_window_picker(app, view);
  step(view, FrameStep::StatusBar);
  show_status_bar(app, view);
  step(view, FrameStep::CentralPanel);
  show_central_panel(app, view, top_height);
  step(view, FrameStep::DropOverlay);
  if (!view.hovered_files.empty()) show_drop_overlay(view);
}

}  // namespace quib
