#pragma once
// Native tool windows without a window system: each window is a real ImGui context of its own that
// shares the harness's font atlas, with a display of the window's inner size, as the platform's
// native windows are. Records what every frame asked of it.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "quibgui/views/app_frame.h"

namespace quib::testing {

class HeadlessToolWindows final : public NativeToolWindows {
 public:
  struct Shown {
    ToolWindow window;
    std::optional<Vec2f> spawn;
    bool focus = false;
    float zoom = 1.0f;
  };

  explicit HeadlessToolWindows(ImFontAtlas* atlas) : atlas_(atlas) {}
  ~HeadlessToolWindows() override {
    ImGuiContext* current = ImGui::GetCurrentContext();
    for (ImGuiContext* context : contexts_)
      if (context != nullptr) ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(current);
  }
  HeadlessToolWindows(const HeadlessToolWindows&) = delete;
  HeadlessToolWindows& operator=(const HeadlessToolWindows&) = delete;

  std::optional<std::string> show(const Request& request, const std::function<bool(bool)>& body) override {
    if (fail_with) {
      available_ = false;
      return fail_with;
    }
    const auto index = static_cast<std::size_t>(request.window.window);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    if (contexts_[index] == nullptr) {
      contexts_[index] = ImGui::CreateContext(atlas_);
      ImGui::SetCurrentContext(contexts_[index]);
      ImGui::GetIO().IniFilename = nullptr;
      ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    }
    ImGui::SetCurrentContext(contexts_[index]);
    ImGui::GetIO().DisplaySize = ImVec2(std::round(request.window.inner_size.x * request.zoom),
                                        std::round(request.window.inner_size.y * request.zoom));
    ImGui::NewFrame();
    const bool stays_open = body(close_requested[index]);
    close_requested[index] = false;
    ImGui::Render();
    ImGui::SetCurrentContext(previous);
    shown.push_back({request.window.window, request.spawn, request.focus, request.zoom});
    open[index] = stays_open;
    return std::nullopt;
  }
  bool available() const override { return available_; }

  // The window's own context, once it has been shown.
  ImGuiContext* context(ToolWindow window) const { return contexts_[static_cast<std::size_t>(window)]; }

  std::vector<Shown> shown;                           // every show, in order
  std::array<bool, TOOL_WINDOW_COUNT> open{};         // what each body last returned
  std::array<bool, TOOL_WINDOW_COUNT> close_requested{};  // the user's close request for the next show
  std::optional<std::string> fail_with;               // set: no native window can be made

 private:
  ImFontAtlas* atlas_;
  std::array<ImGuiContext*, TOOL_WINDOW_COUNT> contexts_{};
  bool available_ = true;
};

// Runs `body` with another context current, and puts the previous one back.
template <class F>
auto in_context(ImGuiContext* context, F&& body) {
  struct Restore {
    ImGuiContext* previous;
    ~Restore() { ImGui::SetCurrentContext(previous); }
  } restore{ImGui::GetCurrentContext()};
  ImGui::SetCurrentContext(context);
  return body();
}

}  // namespace quib::testing
