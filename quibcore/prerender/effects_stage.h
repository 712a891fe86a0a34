#pragma once
// The pre-render effects stage: a gate, then up to 21 filters in a fixed order on a float copy of
// the image, written back into the RGBA bytes (alpha untouched).

#include <cstdint>
#include <span>

#include "quibcore/prerender/pre_render_effects_settings.h"

namespace quib {

// True when at least one filter would run.
bool effects_stage_enabled(const PreRenderEffectsSettings& settings);

// `rgba` holds exactly w·h pixels of 4 bytes; w and h are positive.
void apply_effects_stage(std::span<std::uint8_t> rgba, int w, int h,
                         const PreRenderEffectsSettings& settings);

}  // namespace quib
