/*
 * Runs Dear ImGui frames headless for the GUI tests. The constructor makes a context with a fixed
 * display size, a GLFW key map and a hooked frame trace. frame() rebuilds the font atlas only when
 * the zoom or text size changes, then runs a body between NewFrame and Render. The input helpers
 * write straight into ImGuiIO, so a change shows in the next frame, and tap_key and click spread
 * press and release over several app frames. item_id reproduces ImGui's id hashing, so find_item
 * can sweep the pointer until the wanted item is hovered.
 */
#include "imgui_harness.h"

#include <string>

#include "quibgui/views/theme.h"

namespace quib::testing {

// `fonts` is declared before `view`, so it is built before `view` takes a reference to it.
ImGuiHarness::ImGuiHarness(ImVec2 display)
    : fonts(default_proportional_font_path(), default_monospace_font_path()), view(fonts) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  // A fixed frame time makes animations and key repeat deterministic from frame to frame.
  io.DeltaTime = 1.0f / 60.0f;
  // The key map the GLFW backend installs.
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, 258},       {ImGuiKey_LeftArrow, 263}, {ImGuiKey_RightArrow, 262}, {ImGuiKey_UpArrow, 265},
      {ImGuiKey_DownArrow, 264}, {ImGuiKey_PageUp, 266},    {ImGuiKey_PageDown, 267},   {ImGuiKey_Home, 268},
      {ImGuiKey_End, 269},       {ImGuiKey_Insert, 260},    {ImGuiKey_Delete, 261},     {ImGuiKey_Backspace, 259},
      {ImGuiKey_Space, 32},      {ImGuiKey_Enter, 257},     {ImGuiKey_Escape, 256},     {ImGuiKey_KeyPadEnter, 335},
      {ImGuiKey_A, 'A'},         {ImGuiKey_C, 'C'},         {ImGuiKey_V, 'V'},          {ImGuiKey_X, 'X'},
      {ImGuiKey_Y, 'Y'},         {ImGuiKey_Z, 'Z'}};
  // ImGui keys now map to GLFW codes, so tests press keys by GLFW code in io.KeysDown.
  for (const auto& [imgui_key, code] : keys) io.KeyMap[imgui_key] = code;
  // Each application frame records its steps into `trace`; app_frame clears it first.
  view.trace = &trace;
}

ImGuiHarness::~ImGuiHarness() { ImGui::DestroyContext(context_); }

void ImGuiHarness::frame(const std::function<void()>& body, float zoom, float floating_font_size) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // GetTexDataAsRGBA32 builds the atlas, which NewFrame requires. The texture id only has to be
  // set, because no backend uploads the pixels here.
  if (fonts.needs_rebuild(zoom, floating_font_size)) {
    fonts.rebuild(*io.Fonts, zoom, floating_font_size);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  }
  ImGui::NewFrame();
  // The theme also sets the points-to-pixels scale the views measure with.
  apply_theme(zoom);
  body();
  ImGui::Render();
}

void ImGuiHarness::app_frame(QuibApp& app) {
  trace.clear();
  // The app's own zoom and floating font size are passed on, so a setting change rebuilds the
  // atlas on the next app frame.
  frame([&] { run_app_frame(app, view); }, app.interface_zoom_factor, app.floating_panel_font_size);
}

// `key` is a GLFW code that indexes KeysDown directly, as the key map above expects. The input
// helpers write to whichever context is current.
void ImGuiHarness::key(int key, bool down) { ImGui::GetIO().KeysDown[key] = down; }

void ImGuiHarness::modifiers(bool alt, bool ctrl, bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyAlt = alt;
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
}

void ImGuiHarness::mouse_move(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }

void ImGuiHarness::mouse_button(bool down) { ImGui::GetIO().MouseDown[0] = down; }

// The press and Alt are held for one frame and released in the next, so ImGui sees the key go down
// and then up.
void ImGuiHarness::tap_key(QuibApp& app, int k, bool alt) {
  modifiers(alt);
  key(k, true);
  // The platform records the key event as well (US layout: letter keys name their own letter).
  view.shortcut_keys.record(k, key_event::PRESS, alt ? key_event::MOD_ALT : 0, nullptr);
  app_frame(app);
  key(k, false);
  modifiers(false);
  app_frame(app);
}

// Both events are recorded before the one frame and KeysDown is never set, so only the recorded
// shortcut events carry the key.
void ImGuiHarness::quick_tap(QuibApp& app, int k, int mods, const char* key_name) {
  view.shortcut_keys.record(k, key_event::PRESS, mods, key_name);
  view.shortcut_keys.record(k, 0, mods, key_name);
  app_frame(app);
}

// Three frames: the pointer hovers first so the item is hot before the press, then the press, then
// the release that completes the click.
void ImGuiHarness::click(QuibApp& app, ImVec2 pos) {
  mouse_move(pos);
  app_frame(app);
  mouse_button(true);
  app_frame(app);
  mouse_button(false);
  app_frame(app);
}

// The hash starts from the window's ID and folds in each part in turn, as nested PushID calls
// would: strings through ImHashStr, integers through the bytes of the int. For example, {"Mask
// Color", "Pick Image"} hashes "Pick Image" seeded with the hash of "Mask Color".
ImGuiID ImGuiHarness::item_id(const ImGuiWindow* window, std::initializer_list<std::variant<const char*, int>> path) {
  ImGuiID id = window->ID;
  for (const auto& part : path) {
    if (const auto* text = std::get_if<const char*>(&part)) {
      id = ImHashStr(*text, 0, id);
    } else {
      const int n = std::get<int>(part);
      id = ImHashData(&n, sizeof(n), id);
    }
  }
  return id;
}

// The sweep covers rows `step` apart and columns 4 × `step` apart, starting 1 pixel inside the
// corner. Each probe costs one full app frame, and the first hovered point wins.
std::optional<ImVec2> ImGuiHarness::find_item(QuibApp& app, ImGuiID id, ImRect area, float step) {
  for (float y = area.Min.y + 1.0f; y < area.Max.y; y += step) {
    for (float x = area.Min.x + 1.0f; x < area.Max.x; x += step * 4.0f) {
      mouse_move(ImVec2(x, y));
      app_frame(app);
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
    }
  }
  return std::nullopt;
}

ImGuiWindow* find_window(const char* name) { return ImGui::FindWindowByName(name); }

ImGuiWindow* top_popup_window() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // The innermost open popup is the last entry on ImGui's popup stack.
  return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

ImGuiWindow* find_tool_window(const ToolWindowTraits& window_info) {
  // ImGui identifies a window by the text after "###", so the visible title can change without
  // losing the window's state.
  const std::string name = std::string(window_info.title) + "###" + std::string(window_info.viewport_id);
  return ImGui::FindWindowByName(name.c_str());
}

}  // namespace quib::testing
