/*
 * Applies the Pre-Render Effects window's choices to the app state. Choosing a look overwrites the
 * effects settings and sets or empties the name field. Save and Delete pass the saved presets
 * list, the typed name and the writer to the preset commands, and apply_outcome copies the result
 * back.
 */
#include "quibapp/windows/effects_window_rules.h"

#include <string>


namespace quib {

namespace {

// The status is moved out of the outcome. The name field is emptied only when the command asked
// for it.
void apply_outcome(QuibApp& app, PresetCommandOutcome outcome) {
  app.status = std::move(outcome.status);
  if (outcome.clear_name_field) app.preset_name.clear();
}

}  // namespace

void choose_builtin_effect_preset(QuibApp& app, std::string_view key) {
  app.settings.pre_render_effects = pre_render_effects_settings_from_preset(key);
  app.preset_name.clear();
}

void choose_saved_effect_preset(QuibApp& app, const SavedEffectsPreset& preset) {
  // Copied before the name: `preset` may be an entry of the list the caller keeps.
  app.settings.pre_render_effects = preset.settings;
  app.preset_name = preset.name;
}

void save_typed_effect_preset(QuibApp& app, const SavedPresetsWriter& write) {
  apply_outcome(app, save_effect_preset(app.saved_presets, app.preset_name, app.settings.pre_render_effects, write));
}

void delete_typed_effect_preset(QuibApp& app, const SavedPresetsWriter& write) {
  apply_outcome(app, delete_effect_preset(app.saved_presets, app.preset_name, write));
}


}  // namespace quib
