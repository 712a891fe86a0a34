#pragma once
// The body of the "Pre-Render Colors" tool window: edits the colour-stage record in place.

#include "quibapp/shell/quib_app.h"
#include "quibgui/views/text_style.h"

namespace quib {

// Draws the window's controls; true when a value changed this frame (the caller queues the job).
bool pre_render_colors_window(QuibApp& app, const TextStyle& style);

}  // namespace quib
