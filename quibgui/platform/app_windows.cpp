#include "quibgui/platform/app_windows.h"

#include <filesystem>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "quibgui/platform/glfw_errors.h"

namespace quib {

namespace {

constexpr int WINDOW_WIDTH = 1560;
constexpr int WINDOW_HEIGHT = 980;
constexpr int MIN_WIDTH = 1200;
constexpr int MIN_HEIGHT = 780;

// GLFW hands over dropped paths between frames; the next frame loads them. GLFW strips the scheme
// of file URIs only, so anything that is not an absolute path came from elsewhere (http://...).
void collect_dropped_paths(ViewContext& view, int count, const char** paths) {
  for (int i = 0; i < count; ++i) {
    std::filesystem::path path(paths[i]);
    view.dropped_files.push_back(path.is_absolute() ? DroppedFile{std::move(path)} : DroppedFile{});
  }
}

RectF scaled_rect(float x0, float y0, float x1, float y1, float zoom) {
  return RectF{{x0 / zoom, y0 / zoom}, {x1 / zoom, y1 / zoom}};
}

}  // namespace

MainWindowGeometry main_window_geometry(GLFWwindow* window, float zoom) {
  MainWindowGeometry geometry;
  int x = 0, y = 0, w = 0, h = 0;
  {
    // Wayland tells no window its position: then nothing is placed over the main window.
    GlfwErrorTrap trap;
    glfwGetWindowPos(window, &x, &y);
    if (trap.raised()) return geometry;
  }
  glfwGetWindowSize(window, &w, &h);
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  geometry.inner = scaled_rect(fx, fy, fx + static_cast<float>(w), fy + static_cast<float>(h), zoom);
  int left = 0, top = 0, right = 0, bottom = 0;
  glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
  geometry.outer = scaled_rect(fx - static_cast<float>(left), fy - static_cast<float>(top),
                               fx + static_cast<float>(w + right), fy + static_cast<float>(h + bottom), zoom);
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
      geometry.monitor_size = Vec2f{static_cast<float>(mode->width) / zoom, static_cast<float>(mode->height) / zoom};
  }
  return geometry;
}

std::unique_ptr<AppWindows> AppWindows::open() {
  install_glfw_error_reporting();
  std::unique_ptr<AppWindows> windows(new AppWindows);
  windows->glfw_ready_ = glfwInit() == GLFW_TRUE;
  if (!windows->glfw_ready_) return nullptr;
  NativeWindowOptions options;
  options.width = WINDOW_WIDTH;
  options.height = WINDOW_HEIGHT;
  options.title = "quibSolvanta";
  options.key_events = &windows->key_events;
  windows->main_ = NativeWindow::create(options);
  if (!windows->main_) return nullptr;
  GLFWwindow* main = windows->main_->glfw();
  glfwSetWindowSizeLimits(main, MIN_WIDTH, MIN_HEIGHT, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(main);
  ImGui::SetCurrentContext(windows->main_->imgui());
  windows->tools_ = std::make_unique<GlfwToolWindows>(*windows->main_, &windows->key_events);
  return windows;
}

AppWindows::~AppWindows() {
  // Tool windows borrow the main window's atlas and GL objects: they go first.
  tools_.reset();
  main_.reset();
  if (glfw_ready_) glfwTerminate();
}

bool AppWindows::should_close() const { return glfwWindowShouldClose(main_->glfw()) == GLFW_TRUE; }

void AppWindows::deliver_drops_to(ViewContext& view) {
  main_->input().drop = [&view](int count, const char** paths) { collect_dropped_paths(view, count, paths); };
}

void AppWindows::update_fonts(FontLibrary& fonts, float zoom, float floating_font_size) {
  if (!fonts.needs_rebuild(zoom, floating_font_size)) return;
  ImGui::SetCurrentContext(main_->imgui());
  glfwMakeContextCurrent(main_->glfw());
  fonts.rebuild(*ImGui::GetIO().Fonts, zoom, floating_font_size);
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  // The tool windows' contexts read the new texture from here on.
  glFlush();
}

void AppWindows::begin_frame(ViewContext& view, float zoom) {
  glfwMakeContextCurrent(main_->glfw());
  main_->begin_frame();
  view.main_geometry = main_window_geometry(main_->glfw(), zoom);
  view.native_windows = tools_.get();
}

void AppWindows::end_frame() {
  ImGui::SetCurrentContext(main_->imgui());
  ImGui::Render();
  tools_->close_unused();
  // Textures uploaded during the frame are complete before another context draws with them.
  glFlush();
  main_->present();
  tools_->present();
  glfwMakeContextCurrent(main_->glfw());
}

}  // namespace quib
