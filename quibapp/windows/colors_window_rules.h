#pragma once
// Decisions of the Pre-Render Colors window that need no GUI toolkit: its job label, the eyedropper
// button of a hue picker row, and when the levels note shows.

#include <array>
#include <cstdint>
#include <string>

#include "quibcore/prerender/pre_render_color_settings.h"
#include "quibapp/shell/quib_app.h"

namespace quib {

// "Applying pre-render colors (<space label>)".
std::string pre_render_colors_job_label(PreRenderColorSpace space);

// "Eyedropper active: click the source image to sample <target>."
std::string eyedropper_armed_status(PickTarget target);

// The "Pick Image" / "Cancel Pick" button of a hue picker row: arms `target` (replacing any other
// armed target), or disarms it when it is the armed one.
void toggle_source_color_pick(QuibApp& app, PickTarget target);

// The note under the levels: the white level is pushed above a black level at or over it.
inline bool white_level_clamp_note_shown(const PreRenderColorSettings& colors) {
  return colors.black_level >= colors.white_level;
}

// The swatch of a hue row: the hue (degrees, any value) at full saturation and value.
std::array<std::uint8_t, 3> hue_swatch_rgb(float hue_deg);

}  // namespace quib
