/*
 * Converts the remembered interface sizes to and from JSON, and clamps them into the ranges the
 * interface accepts. Clamping works on a copy, so the version and the caller's state stay as they
 * were.
 */
#include "quibapp/settings_json/ui_state.h"

#include <algorithm>

#include "quibapp/settings_json/json_record_io.h"

namespace quib {

UiState clamp_ui_state(const UiState& state) {
  UiState clamped = state;
  clamped.interface_zoom_factor = std::clamp(state.interface_zoom_factor, MIN_INTERFACE_ZOOM, MAX_INTERFACE_ZOOM);
  clamped.floating_panel_font_size =
      std::clamp(state.floating_panel_font_size, MIN_PANEL_FONT_SIZE, MAX_PANEL_FONT_SIZE);
  return clamped;
}

Result<std::string> ui_state_to_json(const UiState& state) { return record_to_json(state); }

Result<UiState> ui_state_from_json(std::string_view text) { return record_from_json<UiState>(text); }

}  // namespace quib
