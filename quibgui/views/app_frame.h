#pragma once
// One frame of the application, drawn with Dear ImGui between NewFrame and Render.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "quibapp/shell/file_dialogs.h"
#include "quibapp/shell/quib_app.h"
#include "quibgui/views/font_library.h"
#include "quibgui/views/shortcut_keys.h"

namespace quib {

// Turns the app's display images into textures; the platform layer owns the GPU side.
class TextureSource {
 public:
  virtual ~TextureSource() = default;
  virtual ImTextureID texture_for(const DisplayImage& image) = 0;
};

// The tool windows' own native windows, when the platform can open them.
class NativeToolWindows {
 public:
  struct Request {
    const ToolWindowTraits& window;
    std::optional<Vec2f> spawn;  // where it opens, in points on the screen; absent: the platform decides
    bool focus = false;          // raise it and give it the keyboard
    float zoom = 1.0f;           // points to pixels
  };
  // Draws the window's body in its own native window for this frame, opening that window first if
  // needed. The body runs with the window's own ImGui context current, learns whether the user asked
  // to close the window, and returns whether it stays open. An error text when no native window
  // could be made: nothing was drawn, and the tool windows then belong inside the main window.
  virtual std::optional<std::string> show(const Request& request,
                                          const std::function<bool(bool close_requested)>& body) = 0;
  virtual bool available() const = 0;
  virtual ~NativeToolWindows() = default;
};

// The steps of a frame, in the order they run; recorded when the view context asks for a trace.
enum class FrameStep {
  Theme,
  SyncProfile,
  PollEvents,
  DroppedFiles,
  Shortcuts,
  ToolWindows,
  TopPanel,
  SavePopup,
  WindowPicker,
  StatusBar,
  CentralPanel,
  DropOverlay,
};

struct ViewContext {
  explicit ViewContext(const FontLibrary& font_library) : fonts(font_library) {}

  const FontLibrary& fonts;
  TextureSource* textures = nullptr;  // null: images are not drawn
  FileDialogs* dialogs = nullptr;     // null: commands that need a dialog do nothing
  NativeToolWindows* native_windows = nullptr;  // null: tool windows are drawn inside the main window
  MainWindowGeometry main_geometry;
  std::vector<FrameStep>* trace = nullptr;
  // Files the platform reported dropped since the last frame (taken by the frame), and files being
  // dragged over the window right now.
  std::vector<DroppedFile> dropped_files;
  std::vector<DroppedFile> hovered_files;
  // Shortcut key presses the platform recorded since the last frame (taken by the frame).
  ShortcutQueue shortcut_keys;

  // Set by the frame for the platform: the pointer should be a crosshair (the eyedropper over the
  // image), a cursor the toolkit does not have.
  bool crosshair_cursor = false;
  // Draw callback that makes the following draw commands blend premultiplied colours; the views
  // reset the render state after them. Null: premultiplied colours are approximated.
  ImDrawCallback premultiplied_blend = nullptr;

  // Whether each popup was on screen last frame, to tell a popup the toolkit closed (click outside)
  // from one that still has to be opened.
  bool save_popup_shown = false;
  bool window_picker_shown = false;
};

void run_app_frame(QuibApp& app, ViewContext& view);

// Pieces of the frame, one file each.
void handle_shortcuts(QuibApp& app, ViewContext& view);
void show_tool_windows(QuibApp& app, ViewContext& view);
float show_top_panel(QuibApp& app, ViewContext& view);  // returns the panel's height in pixels
void show_save_popup(QuibApp& app, ViewContext& view);
void show_window_picker(QuibApp& app, ViewContext& view);
void show_status_bar(QuibApp& app, ViewContext& view);
void show_central_panel(QuibApp& app, ViewContext& view, float top_height);
void show_source_pane(QuibApp& app, ViewContext& view);
// The image of the source pane with its pointer handling and selection overlay; `area` in pixels.
void show_source_image(QuibApp& app, ViewContext& view, ImVec2 area);
void show_preview_pane(QuibApp& app, ViewContext& view);
void show_window_buttons(QuibApp& app, ViewContext& view, bool& chosen);
void show_drop_overlay(ViewContext& view);
// The four save buttons; true when one was used.
bool save_menu_contents(QuibApp& app, ViewContext& view);

inline constexpr float STATUS_BAR_POINTS = 34.0f;

}  // namespace quib
