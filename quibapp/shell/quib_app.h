#pragma once
// The application's state and the actions on it that need no GUI toolkit. The views draw this state
// once per frame and call these actions; everything here runs on the UI thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibapp/settings_files/saved_preset_list.h"
#include "quibapp/settings_json/ui_state.h"
#include "quibapp/shell/geometry.h"
#include "quibapp/shell/render_protocol.h"
#include "quibapp/shell/render_worker.h"
#include "quibapp/shell/selection.h"
#include "quibapp/shell/tool_windows.h"

namespace quib {

enum class PickTarget { None, MaskColor, ReplaceSourceColor, ReplaceTargetColor };

enum class TextureFilter { Linear, Nearest };

struct ImageSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// An image the views show as a texture. A new revision means new pixels to upload.
struct DisplayImage {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  SharedRgba rgba;
  TextureFilter filter = TextureFilter::Linear;
  std::uint64_t revision = 0;
};

inline constexpr std::string_view STATUS_START = "Load a source image to begin.";
inline constexpr std::string_view STATUS_RESET = "Reset conversion settings to defaults.";
inline constexpr std::string_view STATUS_PICK_CANCELLED = "Cancelled source color picker.";
inline constexpr std::string_view STATUS_WORKER_GONE = "Render worker unavailable.";

// A file dropped on (or dragged over) the window; data from another program may have no local path.
struct DroppedFile {
  std::optional<std::filesystem::path> path;
};

// "mask color", "replace source color", "replace target color"; empty for none.
std::string_view pick_target_label(PickTarget target);

// What the drop overlay says about the files being dragged over the window.
std::string drop_overlay_text(std::span<const DroppedFile> hovered);

// What construction needs from outside: the files read at start and the job the worker runs.
struct QuibAppStartup {
  std::vector<SavedEffectsPreset> saved_presets;  // sorted by the loader
  std::optional<UiState> ui_state;                // absent when the file is missing or unreadable
  RenderJob render_job;
};

struct QuibApp {
  explicit QuibApp(QuibAppStartup startup);

  std::optional<DisplayImage> source_texture;
  std::optional<DisplayImage> preview_texture;
  RenderRequestSender render_tx;
  RenderEventReceiver render_rx;
  std::string status{STATUS_START};
  ConversionSettings settings = settings_for_profile();
  PreviewGrid preview_grid = mock_preview(current_profile(DEFAULT_PROFILE_INDEX));
  std::vector<SavedEffectsPreset> saved_presets;
  std::string preset_name;
  std::optional<std::filesystem::path> source_path;
  std::optional<std::filesystem::path> last_open_dir;
  std::optional<std::filesystem::path> last_save_dir;
  std::optional<std::filesystem::path> custom_font_path;
  SharedRgba source_rgba;
  std::optional<ImageSize> source_size;  // present exactly when source_rgba is
  SharedRgba prepared_rgba;
  std::size_t output_profile_index = DEFAULT_PROFILE_INDEX;
  SharedFontBank custom_font;
  std::uint64_t next_job_id = 0;
  std::uint64_t latest_job_id = 0;
  std::optional<ToolWindow> pending_focus;
  std::array<std::optional<Vec2f>, TOOL_WINDOW_COUNT> pending_spawn;
  std::optional<RectF> selection;
  SelectionDrag drag;
  float interface_zoom_factor = DEFAULT_INTERFACE_ZOOM;
  float floating_panel_font_size = DEFAULT_PANEL_FONT_SIZE;
  float source_zoom = 1.0f;
  bool render_busy = false;
  bool save_popup_open = false;
  bool window_picker_open = false;
  std::array<bool, TOOL_WINDOW_COUNT> window_open{};
  bool fit_pending = true;
  PickTarget pick_target = PickTarget::None;

  // Set when something wants another frame drawn at once; the frame loop clears it.
  bool repaint_requested = false;
  // Writes the UI state file; empty means the sizes are not persisted (tests).
  std::function<void(const UiState&)> save_ui_state;
  // Writes the whole saved presets list; empty means the list is not persisted (tests).
  SavedPresetsWriter write_saved_presets;

  bool source_loaded() const { return source_rgba != nullptr && source_size.has_value(); }
  const OutputProfile& profile() const { return current_profile(output_profile_index); }

  void reset_to_defaults();
  void queue_render_job(std::string_view label);
  void poll_render_events();
  void cancel_source_color_pick();
  void set_interface_zoom_factor(float zoom);
  void set_floating_panel_font_size(float size);
  // Called after every change of `saved_presets`: writes the list. The status text is the write's
  // error, or empty when the list was written (or is not persisted).
  std::string save_saved_presets();

  // Shortcut and menu actions: each popup closes the other.
  void open_save_popup();
  void open_window_picker();

  void open_or_focus(ToolWindow window, const MainWindowGeometry& main);
  bool& is_open(ToolWindow window) { return window_open[static_cast<std::size_t>(window)]; }

  // Decodes an image file and makes it the source; `reason` is "Loaded" or "Dropped".
  void load_source_path(const std::filesystem::path& path, std::string_view reason);
  // Loads the first dropped file that is a supported image, or says why nothing was loaded.
  void handle_dropped_files(std::span<const DroppedFile> files);

  // Replaces the image shown in the Source Image pane.
  void set_source_texture_from_rgba(ImageSize size, SharedRgba pixels);

  // Where an open dialog starts: the last open folder, else the last save folder, else the loaded
  // image's folder; nothing lets the platform choose.
  std::optional<std::filesystem::path> open_dialog_dir() const;
  // Where a save dialog starts: the last save folder, else the last open folder, else the image's.
  std::optional<std::filesystem::path> save_dialog_dir() const;

  // The eyedropper: sets the armed target's hue from the pixel under `image_pos` and re-renders.
  void sample_source_color(Vec2f image_pos);
  void clear_selection();
  void finish_selection_drag();

  std::optional<PixelRect> active_selection_px() const;
  std::optional<std::string> selection_status_text() const;

 private:
  QuibApp(std::vector<SavedEffectsPreset> presets, const UiState& sizes,
          std::pair<RenderRequestSender, RenderEventReceiver> worker);
  void apply_result(RenderJobResult result);
  void save_ui_sizes();
  std::uint64_t texture_revision_ = 0;
};

// "100%" for 1.0.
std::string interface_zoom_label(float zoom);

// The sizes a UI state file gives at start: its clamped values for version 1, the defaults otherwise.
UiState startup_ui_sizes(const std::optional<UiState>& loaded);

}  // namespace quib
