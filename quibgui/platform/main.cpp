// quibSolvanta: the main window, its GL context and the frame loop around the application.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>

#include "quibapp/shell/quib_app.h"
#include "quibapp/shell/startup_arguments.h"
#include "quibapp/settings_files/saved_presets_file.h"
#include "quibapp/settings_files/settings_folder.h"
#include "quibapp/settings_files/ui_state_file.h"
#include "quibgui/platform/app_windows.h"
#include "quibgui/platform/frame_pacing.h"
#include "quibgui/platform/gl_textures.h"
#include "quibgui/platform/gtk_file_dialogs.h"
#include "quibgui/platform/view_glue.h"
#include "quibgui/platform/xdnd_hover.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/font_library.h"

int main(int argc, char** argv) {
  using namespace quib;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartupCommand command = parse_startup_arguments(args);
  if (command.exit_status) {
    std::fputs(command.text.c_str(), *command.exit_status == 0 ? stdout : stderr);
    return *command.exit_status;
  }
  const std::unique_ptr<AppWindows> windows = AppWindows::open();
  if (!windows) return EXIT_FAILURE;
  const std::string proportional_ttf = default_proportional_font_path();
  const std::string monospace_ttf = default_monospace_font_path();
  FontLibrary fonts(proportional_ttf, monospace_ttf);
  GlTextures textures;
  GtkFileDialogs dialogs;
  const std::filesystem::path settings = default_settings_folder();
  QuibAppStartup startup;
  // Missing or unreadable settings files mean the defaults; start-up says nothing about them.
  startup.saved_presets = load_saved_effect_presets(settings);
  startup.ui_state = load_ui_state(settings);
  startup.render_job = default_render_job();
  QuibApp app(std::move(startup));
  // An image named on the command line (the desktop entry's %f) opens as Load Image opens it.
  if (command.image) app.load_source_path(*command.image, "Loaded");
  if (std::optional<std::string> missing = missing_fonts_message(proportional_ttf, monospace_ttf)) app.status = *missing;
  // A size that cannot be saved is simply not remembered.
  app.save_ui_state = [settings](const UiState& state) { (void)save_ui_state(state, settings); };
  app.write_saved_presets = [settings](std::span<const SavedEffectsPreset> presets) {
    return save_saved_effect_presets(presets, settings);
  };
  ViewContext view(fonts);
  view.textures = &textures;
  view.dialogs = &dialogs;
  windows->deliver_drops_to(view);
  // Shortcuts come from the key events themselves, of whichever window has the keyboard.
  windows->key_events = [&view](const KeyEvent& e) {
    record_shortcut_key(view.shortcut_keys, e.key, e.scancode, e.action, e.mods);
  };
  view.premultiplied_blend = premultiplied_blend;
  // Absent off X11: the overlay then never shows, dropping still works.
  const std::unique_ptr<XdndHoverWatch> drag_watch = XdndHoverWatch::attach(windows->main_window());
  FramePacing pacing;

  while (!windows->should_close()) {
    switch (pacing.next_wait(app.render_busy)) {
      case FramePacing::Wait::Block:
        glfwWaitEvents();
        pacing.woke_up();
        break;
      case FramePacing::Wait::Timeout:
        glfwWaitEventsTimeout(1.0 / 60.0);
        break;
      case FramePacing::Wait::Poll:
        glfwPollEvents();
        break;
    }
    if (drag_watch) drag_watch->update(view.hovered_files, view.dropped_files);
    // The atlas changes only here, between frames.
    windows->update_fonts(fonts, app.interface_zoom_factor, app.floating_panel_font_size);
    windows->begin_frame(view, app.interface_zoom_factor);
    run_app_frame(app, view);
    apply_view_cursor(windows->main_window(), view.crosshair_cursor);
    windows->end_frame();
    textures.collect_unused();
    pacing.frame_drawn();
    if (app.repaint_requested) {
      app.repaint_requested = false;
      pacing.woke_up();
    }
  }
  return EXIT_SUCCESS;
}
