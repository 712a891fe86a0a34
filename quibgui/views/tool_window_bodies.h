#pragma once
// The controls of the tool windows, drawn inside each window's scroll area. Each edits the app's
// settings in place and returns the label of the render job its changes call for, if any.

#include <optional>
#include <string_view>

#include "quibgui/app/shell/quib_app.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/text_style.h"

namespace quib {

std::optional<std::string_view> conversion_controls_window(QuibApp& app, ViewContext& view, const TextStyle& style);
std::optional<std::string_view> render_styles_window(QuibApp& app, const TextStyle& style);
std::optional<std::string_view> postrender_window(QuibApp& app, const TextStyle& style);

// Pieces shared by the window bodies.
void section_heading(std::string_view text, const TextStyle& style);
// Grey monospace text, as the status lines are drawn.
void status_text(std::string_view text, const TextStyle& style);

}  // namespace quib
