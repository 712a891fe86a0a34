// Events of several native windows reach the ImGui context of the window they happened in: the
// routing in front of the real ImGui GLFW backend callbacks, with two contexts sharing one atlas as
// the main window and a tool window do. The event callbacks need no display, so no window is made.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "quibgui/platform/window_input.h"

namespace quib {
namespace {

// The atlas texture data is built in the main context before the tool context is created on that
// same atlas, so the two contexts share one font atlas. Each context then gets its own GLFW
// backend, initialised without installing callbacks, on a fake window handle.
struct TwoWindows : ::testing::Test {
  TwoWindows() {
    main_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(main_context);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    tool_context = ImGui::CreateContext(ImGui::GetIO().Fonts);
    for (auto [context, window] : {std::pair{main_context, main_window}, std::pair{tool_context, tool_window}}) {
      ImGui::SetCurrentContext(context);
      ImGuiIO& io = ImGui::GetIO();
      // No ini file is written, and NewFrame needs a display size and a positive frame time even
      // though nothing is drawn to a screen.
      io.IniFilename = nullptr;
      io.DisplaySize = ImVec2(400, 300);
      io.DeltaTime = 1.0f / 60.0f;
      ImGui_ImplGlfw_InitForOpenGL(window, false);
    }
    main_input.context = main_context;
    tool_input.context = tool_context;
    // Both windows feed one sink, so the hook test sees the key events of both windows in the
    // order they were routed.
    main_input.key_events = tool_input.key_events = &key_sink;
    // As between frames of the program: the main window's context is current.
    ImGui::SetCurrentContext(main_context);
  }
  // Shuts the tool window down first, each backend while its own context is current, since the
  // backend's data belongs to the context that was current when it was initialised.
  ~TwoWindows() override {
    for (ImGuiContext* context : {tool_context, main_context}) {
      ImGui::SetCurrentContext(context);
      ImGui_ImplGlfw_Shutdown();
      ImGui::DestroyContext(context);
    }
  }

  // The reference stays valid after the previous context is put back, because the io lives inside
  // the context rather than in the current-context pointer.
  static ImGuiIO& io_of(ImGuiContext* context) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetCurrentContext(previous);
    return io;
  }

  // One frame of `context` running `body`, with the previous context put back afterwards.
  static void frame(ImGuiContext* context, const std::function<void()>& body) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImGui::NewFrame();
    body();
    ImGui::Render();
    ImGui::SetCurrentContext(previous);
  }

  // A text field with the keyboard focus, in a window of its own.
  static void field(std::array<char, 32>& text) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("fields");
    // Focus is asked for only while no item is active, so the request is made once and does not
    // start a new edit on every frame.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##field", text.data(), text.size());
    ImGui::End();
  }

  // The two ints exist only for their addresses, which serve as two distinct window handles and
  // are never read through.
  int main_dummy = 0, tool_dummy = 0;
  GLFWwindow* main_window = reinterpret_cast<GLFWwindow*>(&main_dummy);
  GLFWwindow* tool_window = reinterpret_cast<GLFWwindow*>(&tool_dummy);
  ImGuiContext* main_context = nullptr;
  ImGuiContext* tool_context = nullptr;
  std::vector<KeyEvent> keys_seen;
  KeyEventSink key_sink = [this](const KeyEvent& e) { keys_seen.push_back(e); };
  WindowInput main_input;
  WindowInput tool_input;
};

// Each event changes the io of the window it was routed to, and only that one.
TEST_F(TwoWindows, EachEventReachesOnlyTheContextOfItsWindow) {
  struct Case {
    const char* name;
    // `route` sends one event to a window, and `seen` tells whether an io shows that event.
    std::function<void(WindowInput&, GLFWwindow*)> route;
    std::function<bool(const ImGuiIO&)> seen;
  };
  const Case cases[] = {
      {"key press", [](WindowInput& in, GLFWwindow* w) { route_key(in, w, GLFW_KEY_UP, 0, GLFW_PRESS, 0); },
       [](const ImGuiIO& io) { return io.KeysDown[GLFW_KEY_UP]; }},
      {"modifier", [](WindowInput& in, GLFWwindow* w) { route_key(in, w, GLFW_KEY_LEFT_ALT, 0, GLFW_PRESS, 0); },
       [](const ImGuiIO& io) { return io.KeyAlt; }},
      {"character", [](WindowInput& in, GLFWwindow* w) { route_char(in, w, 'q'); },
       [](const ImGuiIO& io) { return !io.InputQueueCharacters.empty(); }},
      {"wheel", [](WindowInput& in, GLFWwindow* w) { route_scroll(in, w, 0.0, 2.0); },
       [](const ImGuiIO& io) { return io.MouseWheel == 2.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool to_tool : {true, false}) {
      // A frame of each context first clears the wheel and character input left by the previous
      // round, so only this round's event can show.
      for (ImGuiContext* context : {main_context, tool_context}) frame(context, [] {});
      WindowInput& target = to_tool ? tool_input : main_input;
      c.route(target, to_tool ? tool_window : main_window);
      EXPECT_EQ(ImGui::GetCurrentContext(), main_context) << "the current context is put back";
      // The event must show in exactly one io: the tool's when it was routed to the tool window,
      // the main one's otherwise.
      EXPECT_EQ(c.seen(io_of(tool_context)), to_tool);
      EXPECT_EQ(c.seen(io_of(main_context)), !to_tool);
      // Let go of held keys before the next round.
      route_key(target, to_tool ? tool_window : main_window, GLFW_KEY_UP, 0, GLFW_RELEASE, 0);
      route_key(target, to_tool ? tool_window : main_window, GLFW_KEY_LEFT_ALT, 0, GLFW_RELEASE, 0);
    }
  }
}

TEST_F(TwoWindows, TextTypedInTheToolWindowLandsInItsFieldOnly) {
  std::array<char, 32> main_text{}, tool_text{};
  // Two frames of each window: focus asked for in the first frame takes hold in the second, so
  // both fields are active before any typing.
  for (int i = 0; i < 2; ++i) {
    frame(main_context, [&] { field(main_text); });
    frame(tool_context, [&] { field(tool_text); });
  }
  // The characters are only queued here; the next frame of each context hands them to its focused
  // field.
  for (const char c : std::string("quib")) route_char(tool_input, tool_window, static_cast<unsigned char>(c));
  frame(main_context, [&] { field(main_text); });
  frame(tool_context, [&] { field(tool_text); });
  EXPECT_EQ(std::string(tool_text.data()), "quib");
  EXPECT_EQ(std::string(main_text.data()), "");
}

TEST_F(TwoWindows, LosingFocusReleasesTheKeysOfThatWindowOnly) {
  route_key(main_input, main_window, GLFW_KEY_DOWN, 0, GLFW_PRESS, 0);
  route_key(tool_input, tool_window, GLFW_KEY_DOWN, 0, GLFW_PRESS, 0);
  // Down is held in both windows and only the tool window loses focus, so only its held key should
  // be released.
  route_window_focus(tool_input, tool_window, 0);
  for (ImGuiContext* context : {main_context, tool_context}) frame(context, [] {});
  EXPECT_FALSE(io_of(tool_context).KeysDown[GLFW_KEY_DOWN]);
  EXPECT_TRUE(io_of(main_context).KeysDown[GLFW_KEY_DOWN]);
}

TEST_F(TwoWindows, EveryKeyEventOfEveryWindowReachesTheKeyHookWithItsWindow) {
  // An arbitrary scancode and the Alt modifier, checked below to arrive unchanged in the recorded
  // event.
  route_key(tool_input, tool_window, GLFW_KEY_M, 58, GLFW_PRESS, GLFW_MOD_ALT);
  route_key(main_input, main_window, GLFW_KEY_M, 58, GLFW_RELEASE, GLFW_MOD_ALT);
  route_char(tool_input, tool_window, 'm');
  ASSERT_EQ(keys_seen.size(), 2u) << "characters are not key events";
  EXPECT_EQ(keys_seen[0].window, tool_window);
  EXPECT_EQ(keys_seen[0].key, GLFW_KEY_M);
  EXPECT_EQ(keys_seen[0].scancode, 58);
  EXPECT_EQ(keys_seen[0].action, GLFW_PRESS);
  EXPECT_EQ(keys_seen[0].mods, GLFW_MOD_ALT);
  EXPECT_EQ(keys_seen[1].window, main_window);
  EXPECT_EQ(keys_seen[1].action, GLFW_RELEASE);
}

TEST_F(TwoWindows, AnEventBetweenFramesLeavesNoContextCurrentWhenNoneWas) {
  // Between frames no context may be current; routing must switch to the tool context and then
  // restore the null one.
  ImGui::SetCurrentContext(nullptr);
  route_char(tool_input, tool_window, 'x');
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_FALSE(io_of(tool_context).InputQueueCharacters.empty());
}

}  // namespace
}  // namespace quib
