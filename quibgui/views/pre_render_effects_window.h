#pragma once
// The body of the "Pre-Render Effects" tool window: the look presets, the saved presets and the
// effect controls, editing the effects record in place.

#include "quibapp/settings_files/saved_preset_list.h"
#include "quibapp/shell/quib_app.h"
#include "quibgui/views/text_style.h"

namespace quib {

// Draws the window's controls; true when the effects record changed this frame (the caller queues
// the job). Save and Delete write the saved list through `write`.
bool pre_render_effects_window(QuibApp& app, const TextStyle& style, const SavedPresetsWriter& write);

}  // namespace quib
