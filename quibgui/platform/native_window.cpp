#include "quibgui/platform/native_window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

namespace quib {

namespace {

constexpr const char* GLSL_VERSION = "#version 330 core";

// The panel colour behind everything the toolkit draws.
constexpr float CLEAR_RGB[3] = {13 / 255.0f, 18 / 255.0f, 35 / 255.0f};

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::create(const NativeWindowOptions& options) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_FLOATING, options.floating ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  // Every window of the program, tool windows included, is one application to the desktop: the
  // class the desktop entry names (by default X11 windows take their title as class).
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "quibSolvanta");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "quibsolvanta");
  std::unique_ptr<NativeWindow> made(new NativeWindow);
  made->window_ = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, options.share);
  if (made->window_ == nullptr) return nullptr;

  ImGuiContext* previous = ImGui::GetCurrentContext();
  GLFWwindow* previous_gl = glfwGetCurrentContext();
  ImFontAtlas* atlas = nullptr;
  if (options.share != nullptr) {
    if (const auto* owner = static_cast<const WindowInput*>(glfwGetWindowUserPointer(options.share))) {
      ImGui::SetCurrentContext(owner->context);
      atlas = ImGui::GetIO().Fonts;
    }
  }
  made->context_ = ImGui::CreateContext(atlas);
  ImGui::SetCurrentContext(made->context_);
  ImGui::GetIO().IniFilename = nullptr;  // nothing is saved between runs but the two UI sizes
  // Our own callbacks pick the context; the backend's would feed whichever one is current.
  ImGui_ImplGlfw_InitForOpenGL(made->window_, false);
  made->input_.context = made->context_;
  made->input_.key_events = options.key_events;
  install_input_routing(made->window_, made->input_);

  glfwMakeContextCurrent(made->window_);
  glfwSwapInterval(options.swap_interval);
  made->renderer_ready_ = ImGui_ImplOpenGL3_Init(GLSL_VERSION);
  if (made->renderer_ready_ && atlas != nullptr) {
    // The backend uploads the atlas again for every context; the sharing window's texture already
    // holds it, so this one drops its copy (it would otherwise delete the shared id on shutdown).
    const ImTextureID shared = atlas->TexID;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    atlas->SetTexID(shared);
  }
  glfwMakeContextCurrent(previous_gl != nullptr ? previous_gl : made->window_);
  ImGui::SetCurrentContext(previous != nullptr ? previous : made->context_);
  if (!made->renderer_ready_) return nullptr;
  return made;
}

NativeWindow::~NativeWindow() {
  if (context_ != nullptr) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    GLFWwindow* previous_gl = glfwGetCurrentContext();
    ImGui::SetCurrentContext(context_);
    glfwMakeContextCurrent(window_);
    if (renderer_ready_) ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(context_);
    glfwMakeContextCurrent(previous_gl == window_ ? nullptr : previous_gl);
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
  }
  if (window_ != nullptr) {
    glfwSetWindowUserPointer(window_, nullptr);
    glfwDestroyWindow(window_);
  }
}

void NativeWindow::begin_frame() {
  ImGui::SetCurrentContext(context_);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

void NativeWindow::present() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  glfwMakeContextCurrent(window_);
  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(window_, &fb_width, &fb_height);
  glViewport(0, 0, fb_width, fb_height);
  glClearColor(CLEAR_RGB[0], CLEAR_RGB[1], CLEAR_RGB[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplOpenGL3_RenderDrawData(data);
  glfwSwapBuffers(window_);
  ImGui::SetCurrentContext(previous);
}

}  // namespace quib
