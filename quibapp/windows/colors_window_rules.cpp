/*
 * Small rules for the pre-render colours window: the job label, the eyedropper toggle that arms
 * and disarms a pick target, and the bytes of a hue swatch.
 */
#include "quibapp/windows/colors_window_rules.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quibcore/prerender/color_ops.h"

namespace quib {

std::string pre_render_colors_job_label(PreRenderColorSpace space) {
  return fmt::format("Applying pre-render colors ({})", pre_render_color_space_label(space));
}

std::string eyedropper_armed_status(PickTarget target) {
  return fmt::format("Eyedropper active: click the source image to sample {}.", pick_target_label(target));
}

// Pressing the armed target again disarms it, another target switches the pick to it, and None
// does nothing.
void toggle_source_color_pick(QuibApp& app, PickTarget target) {
  if (target == PickTarget::None) return;
  if (app.pick_target == target) {
    app.cancel_source_color_pick();
    return;
  }
  app.pick_target = target;
  app.status = eyedropper_armed_status(target);
}

std::array<std::uint8_t, 3> hue_swatch_rgb(float hue_deg) {
  // Each channel of a fully saturated, full-value colour is rounded and clamped into 0..255.
  const Rgbf rgb = hsv_to_rgb(hue_deg / 360.0f, 1.0f, 1.0f);
  const auto byte = [](float c) {
    return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
  };
  return {byte(rgb.r), byte(rgb.g), byte(rgb.b)};
}

}  // namespace quib
