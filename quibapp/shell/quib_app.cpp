/*
 * Implements the application state's non-GUI actions. queue_render_job stamps a fresh job id and
 * sends the settings and source over the worker channel. poll_render_events drains the reply
 * channel without blocking, skips events for any id but the latest, and applies only the newest
 * finished result. Every new texture gets a higher revision so the views upload it.
 */
#include "quibapp/shell/quib_app.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "quibcore/model/output_target.h"

namespace quib {

UiState startup_ui_sizes(const std::optional<UiState>& loaded) {
  // A missing file or any other version falls back to defaults, so a version 2 file gives zoom 1.0
  // and font size 14.
  if (!loaded || loaded->version != UI_STATE_VERSION) return UiState{};
  return clamp_ui_state(*loaded);
}

namespace {

// Keeps a size inside its range even when handed NaN.
float clamp_ui_size(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

}  // namespace

// Rounds to whole percent: 0.85 gives "85%" and 1.75 gives "175%".
std::string interface_zoom_label(float zoom) { return fmt::format("{:.0f}%", zoom * 100.0f); }

QuibApp::QuibApp(QuibAppStartup startup)
    : QuibApp(std::move(startup.saved_presets), startup_ui_sizes(startup.ui_state),
              start_render_worker(std::move(startup.render_job))) {}

QuibApp::QuibApp(std::vector<SavedEffectsPreset> presets, const UiState& sizes,
                 std::pair<RenderRequestSender, RenderEventReceiver> worker)
    : render_tx(std::move(worker.first)),
      render_rx(std::move(worker.second)),
      saved_presets(std::move(presets)),
      interface_zoom_factor(sizes.interface_zoom_factor),
      floating_panel_font_size(sizes.floating_panel_font_size) {}

void QuibApp::reset_to_defaults() {
  output_profile_index = DEFAULT_PROFILE_INDEX;
  settings = settings_for_profile();
  custom_font_path.reset();
  custom_font.reset();
  preset_name.clear();
  save_popup_open = false;
  window_picker_open = false;
  pending_focus.reset();
  pick_target = PickTarget::None;
  selection.reset();
  drag = SelectionDrag{};
  status = STATUS_RESET;
  // Without an image no render can run, so the default profile's mock grid is shown at once and
  // the old preview texture is dropped.
  if (source_loaded()) {
    queue_render_job("Resetting to defaults");
  } else {
    preview_grid = mock_preview(current_profile(DEFAULT_PROFILE_INDEX));
    preview_texture.reset();
  }
}

void QuibApp::queue_render_job(std::string_view label) {
  if (!source_loaded()) return;
  // Each job gets a new id, and polling ignores results for older ids, so only the latest request
  // can change the preview.
  next_job_id += 1;
  latest_job_id = next_job_id;
  render_busy = true;
  RenderRequest request;
  request.selection = active_selection_px();
  request.label = std::string(label);
  request.settings = settings;
  request.profile = profile();
  request.source_rgba = source_rgba;
  request.job_id = latest_job_id;
  request.custom_font = custom_font;
  request.width = source_size->width;
  request.height = source_size->height;
  status = fmt::format("{}: queued.", label);
  // A failed send means the receiving end is gone, and the busy flag is undone so the interface
  // does not wait forever.
  if (!render_tx.send(std::move(request))) {
    render_busy = false;
    status = STATUS_WORKER_GONE;
  }
}

void QuibApp::poll_render_events() {
  std::optional<RenderJobResult> newest;
  std::optional<RenderEvent> event;
  // All queued events are taken in one pass; if several finished results arrive for the latest
  // job, only the last one is applied.
  while (render_rx.try_receive(event) == TryReceive::Value) {
    if (auto* progress = std::get_if<RenderProgress>(&*event)) {
      if (progress->job_id != latest_job_id) continue;
      render_busy = true;
      status = std::move(progress->message);
    } else if (auto* finished = std::get_if<RenderFinished>(&*event)) {
      if (finished->result.job_id != latest_job_id) continue;
      newest = std::move(finished->result);
    }
  }
  if (newest) apply_result(std::move(*newest));
}

void QuibApp::apply_result(RenderJobResult result) {
  render_busy = false;
  prepared_rgba = result.prepared_rgba;
  set_source_texture_from_rgba({result.width, result.height}, result.prepared_rgba);
  const std::uint64_t columns = result.grid.width;
  const std::uint64_t rows = result.grid.height;
  preview_grid = std::move(result.grid);
  DisplayImage preview;
  preview.width = result.preview_image.width;
  preview.height = result.preview_image.height;
  preview.rgba = std::make_shared<const PixelBytes>(std::move(result.preview_image.rgba));
  // Nearest filtering keeps preview cells sharp when scaled, while the source texture uses linear
  // filtering.
  preview.filter = TextureFilter::Nearest;
  preview.revision = ++texture_revision_;
  preview_texture = std::move(preview);
  if (result.selection) {
    const PixelRect& r = *result.selection;
    // For a selection from (10,20) to (110,70), the message ends in "selection 100x50 at 10,20".
    status = fmt::format("{} complete: {}x{} cells from selection {}x{} at {},{}.", result.label, columns, rows,
                         r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0);
  } else {
    status = fmt::format("{} complete: {}x{} cells from full image.", result.label, columns, rows);
  }
}

void QuibApp::set_source_texture_from_rgba(ImageSize size, SharedRgba pixels) {
  DisplayImage image;
  image.width = size.width;
  image.height = size.height;
  image.rgba = std::move(pixels);
  image.filter = TextureFilter::Linear;
  image.revision = ++texture_revision_;
  source_texture = std::move(image);
}

void QuibApp::cancel_source_color_pick() {
  // Only an armed picker changes the status, so cancelling with nothing armed keeps the current
  // message.
  if (pick_target == PickTarget::None) return;
  pick_target = PickTarget::None;
  status = STATUS_PICK_CANCELLED;
}

void QuibApp::set_interface_zoom_factor(float zoom) {
  interface_zoom_factor = clamp_ui_size(zoom, MIN_INTERFACE_ZOOM, MAX_INTERFACE_ZOOM);
  save_ui_sizes();
}

void QuibApp::set_floating_panel_font_size(float size) {
  floating_panel_font_size = clamp_ui_size(size, MIN_PANEL_FONT_SIZE, MAX_PANEL_FONT_SIZE);
  save_ui_sizes();
}

void QuibApp::save_ui_sizes() {
  // Writes the full state whenever either size changes; without a callback the sizes stay in
  // memory only.
  if (save_ui_state) save_ui_state(UiState{UI_STATE_VERSION, interface_zoom_factor, floating_panel_font_size});
}

std::string QuibApp::save_saved_presets() {
  if (!write_saved_presets) return {};
  Status written = write_saved_presets(saved_presets);
  // An empty string means success or no persistence; otherwise the write's error text is returned
  // for the status line.
  return written ? std::string() : written.error();
}

void QuibApp::open_save_popup() {
  save_popup_open = true;
  window_picker_open = false;
}

void QuibApp::open_window_picker() {
  window_picker_open = true;
  save_popup_open = false;
}

void QuibApp::open_or_focus(ToolWindow window, const MainWindowGeometry& main) {
  const ToolWindowTraits& window_info = tool_window_traits(window);
  bool& open = is_open(window);
  // A spawn position is computed only for a closed window; an open one is just focused and
  // repainted.
  if (!open) pending_spawn[static_cast<std::size_t>(window)] = spawn_position_over_main(main, window_info.inner_size, window_info.spawn_offset);
  open = true;
  pending_focus = window;
  repaint_requested = true;
}

std::optional<PixelRect> QuibApp::active_selection_px() const {
  if (!source_loaded()) return std::nullopt;
  return selection_to_pixels(selection, source_size->width, source_size->height);
}

std::optional<std::string> QuibApp::selection_status_text() const {
  const std::optional<PixelRect> rect = active_selection_px();
  if (!rect) return std::nullopt;
  return selection_text(*rect);
}

}  // namespace quib
