#pragma once
// Decisions of the Pre-Render Effects window that need no GUI toolkit: choosing a look, and the
// Save and Delete buttons over the saved presets list.

#include <span>
#include <string_view>

#include "quibapp/settings_files/saved_preset_list.h"
#include "quibapp/shell/quib_app.h"

namespace quib {

inline constexpr std::string_view PRE_RENDER_EFFECTS_JOB_LABEL = "Applying pre-render effects";

// A built-in look from the "Look" list: its record, and an empty name field.
void choose_builtin_effect_preset(QuibApp& app, std::string_view key);

// A saved preset from the "Look" list: a copy of its settings, and its name in the name field.
void choose_saved_effect_preset(QuibApp& app, const SavedEffectsPreset& preset);

// "Save" and "Delete" with the typed name: the list changes, is written, and the status line says how
// it went. Delete also empties the name field once the list is written.
void save_typed_effect_preset(QuibApp& app, const SavedPresetsWriter& write);
void delete_typed_effect_preset(QuibApp& app, const SavedPresetsWriter& write);


}  // namespace quib
