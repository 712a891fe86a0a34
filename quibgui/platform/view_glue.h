#pragma once
// What the views ask of the window system and GL beyond the toolkit's backends: shortcut keys from
// the key events, the crosshair cursor and premultiplied blending.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "quibgui/views/shortcut_keys.h"

namespace quib {

// The key callback's hook: records a shortcut press with the letter the key produces in the user's
// layout. Call it from every window's key callback, before forwarding the event to the toolkit.
void record_shortcut_key(ShortcutQueue& queue, int key, int scancode, int action, int mods);

// After a frame: shows the crosshair while the frame asked for it, else leaves the cursor to the toolkit.
void apply_view_cursor(GLFWwindow* window, bool crosshair);

// Draw callback: the draw commands after it blend premultiplied colours (one, one minus source alpha).
void premultiplied_blend(const ImDrawList* list, const ImDrawCmd* command);

}  // namespace quib
