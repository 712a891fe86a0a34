/*
 * Converts the saved presets list to and from JSON text through shared record helpers, writing one
 * array element per preset.
 */
#include "quibapp/settings_json/saved_effect_presets_json.h"

#include "quibapp/settings_json/json_record_io.h"

namespace quib {

Result<std::string> saved_effect_presets_to_json(std::span<const SavedEffectsPreset> presets) {
  JsonWriter out;
  write_json_elements(out, presets);
  return std::move(out).finish();
}

Result<std::vector<SavedEffectsPreset>> saved_effect_presets_from_json(std::string_view text) {
  return record_from_json<std::vector<SavedEffectsPreset>>(text);
}

}  // namespace quib
