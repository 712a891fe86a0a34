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
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "quibgui/app/shell/quib_app.h"
#include "quibgui/app/shell/startup_arguments.h"
#include "quibgui/app/settings_files/saved_presets_file.h"
#include "quibgui/app/settings_files/settings_folder.h"
#include "quibgui/app/settings_files/ui_state_file.h"
#include "quibgui/platform/frame_pacing.h"
#include "quibgui/platform/gl_textures.h"
#include "quibgui/platform/gtk_file_dialogs.h"
#include "quibgui/platform/view_glue.h"
#include "quibgui/platform/xdnd_hover.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/font_library.h"

namespace {

using namespace quib;

constexpr int WINDOW_WIDTH = 1560;
constexpr int WINDOW_HEIGHT = 980;
constexpr int MIN_WIDTH = 1200;
constexpr int MIN_HEIGHT = 780;

void report_glfw_error(int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); }

struct GlfwSession {
  bool ok = glfwInit() == GLFW_TRUE;
  ~GlfwSession() {
    if (ok) glfwTerminate();
  }
};

struct WindowDeleter {
  void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};

struct ImGuiSession {
  explicit ImGuiSession(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing is saved between runs but the two UI sizes
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
  }
  ~ImGuiSession() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
};

// GLFW hands over dropped paths between frames; the next frame loads them. GLFW strips the scheme
// of file URIs only, so anything that is not an absolute path came from elsewhere (http://...).
void collect_dropped_paths(GLFWwindow* window, int count, const char** paths) {
  auto* view = static_cast<ViewContext*>(glfwGetWindowUserPointer(window));
  if (view == nullptr) return;
  for (int i = 0; i < count; ++i) {
    std::filesystem::path path(paths[i]);
    view->dropped_files.push_back(path.is_absolute() ? DroppedFile{std::move(path)} : DroppedFile{});
  }
}

// Shortcuts come from the key events themselves, then the toolkit gets the event as before.
void forward_key_event(GLFWwindow* window, int key, int scancode, int action, int mods) {
  if (auto* view = static_cast<ViewContext*>(glfwGetWindowUserPointer(window)))
    record_shortcut_key(view->shortcut_keys, key, scancode, action, mods);
  ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

MainWindowGeometry main_window_geometry(GLFWwindow* window) {
  MainWindowGeometry geometry;
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetWindowSize(window, &w, &h);
  geometry.inner = RectF{{static_cast<float>(x), static_cast<float>(y)},
                         {static_cast<float>(x + w), static_cast<float>(y + h)}};
  int left = 0, top = 0, right = 0, bottom = 0;
  glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
  geometry.outer = RectF{{static_cast<float>(x - left), static_cast<float>(y - top)},
                         {static_cast<float>(x + w + right), static_cast<float>(y + h + bottom)}};
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
      geometry.monitor_size = Vec2f{static_cast<float>(mode->width), static_cast<float>(mode->height)};
  }
  return geometry;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartupCommand command = parse_startup_arguments(args);
  if (command.exit_status) {
    std::fputs(command.text.c_str(), *command.exit_status == 0 ? stdout : stderr);
    return *command.exit_status;
  }
  glfwSetErrorCallback(report_glfw_error);
  GlfwSession glfw;
  if (!glfw.ok) return EXIT_FAILURE;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  std::unique_ptr<GLFWwindow, WindowDeleter> window(
      glfwCreateWindow(WINDOW_WIDTH, WINDOW_HEIGHT, "quibSolvanta", nullptr, nullptr));
  if (!window) return EXIT_FAILURE;
  glfwSetWindowSizeLimits(window.get(), MIN_WIDTH, MIN_HEIGHT, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(window.get());
  glfwSwapInterval(1);

  ImGuiSession imgui(window.get());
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
  glfwSetWindowUserPointer(window.get(), &view);
  glfwSetDropCallback(window.get(), collect_dropped_paths);
  glfwSetKeyCallback(window.get(), forward_key_event);
  view.premultiplied_blend = premultiplied_blend;
  // Absent off X11: the overlay then never shows, dropping still works.
  const std::unique_ptr<XdndHoverWatch> drag_watch = XdndHoverWatch::attach(window.get());
  FramePacing pacing;

  while (!glfwWindowShouldClose(window.get())) {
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
    if (fonts.needs_rebuild(app.interface_zoom_factor, app.floating_panel_font_size)) {
      fonts.rebuild(*ImGui::GetIO().Fonts, app.interface_zoom_factor, app.floating_panel_font_size);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    view.main_geometry = main_window_geometry(window.get());
    run_app_frame(app, view);
    apply_view_cursor(window.get(), view.crosshair_cursor);
    ImGui::Render();

    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(window.get(), &fb_width, &fb_height);
    glViewport(0, 0, fb_width, fb_height);
    glClearColor(13 / 255.0f, 18 / 255.0f, 35 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window.get());
    textures.collect_unused();
    pacing.frame_drawn();
    if (app.repaint_requested) {
      app.repaint_requested = false;
      pacing.woke_up();
    }
  }
  return EXIT_SUCCESS;
}
