#pragma once
// The pre-render colour stage: working space, routing, tone, histogram, hue and colour effects,
// grading and k-means quantisation, run on the RGBA bytes in place (alpha untouched).

#include <cstdint>
#include <span>

#include "quibcore/prerender/pre_render_color_settings.h"

namespace quib {

// `rgba` holds exactly w·h pixels of 4 bytes; w and h are positive.
void apply_color_stage(std::span<std::uint8_t> rgba, int w, int h, const PreRenderColorSettings& settings);

// True when the settings leave every byte as it is, so the stage need not run. Levels and
// brightness/contrast/gamma at their neutral values round back to the same byte.
bool color_stage_is_identity(const PreRenderColorSettings& settings);

}  // namespace quib
