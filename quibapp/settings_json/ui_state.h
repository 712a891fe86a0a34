#pragma once
// The two interface sizes remembered between runs.

#include <cstdint>
#include <string>
#include <string_view>

#include "quibcore/util/result.h"

namespace quib {

inline constexpr std::uint32_t UI_STATE_VERSION = 1;

inline constexpr float DEFAULT_INTERFACE_ZOOM = 1.0f;
inline constexpr float MIN_INTERFACE_ZOOM = 0.85f;
inline constexpr float MAX_INTERFACE_ZOOM = 1.75f;
inline constexpr float DEFAULT_PANEL_FONT_SIZE = 14.0f;
inline constexpr float MIN_PANEL_FONT_SIZE = 11.0f;
inline constexpr float MAX_PANEL_FONT_SIZE = 26.0f;

struct UiState {
  std::uint32_t version = UI_STATE_VERSION;
  float interface_zoom_factor = DEFAULT_INTERFACE_ZOOM;
  float floating_panel_font_size = DEFAULT_PANEL_FONT_SIZE;  // points

  friend bool operator==(const UiState&, const UiState&) = default;
};

// Both sizes clamped to the ranges the interface accepts.
UiState clamp_ui_state(const UiState& state);

Result<std::string> ui_state_to_json(const UiState& state);

// Parses the file's text; any version is accepted here, the caller decides which it supports.
Result<UiState> ui_state_from_json(std::string_view text);

}  // namespace quib
