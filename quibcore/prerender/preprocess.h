#pragma once
// The working source image the converter reads: the colour stage, the effects stage and the edge
// outline, applied to a copy of the decoded RGBA image (or to the image itself, when its owner
// hands it over).

#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/enums.h"
#include "quibcore/prerender/pre_render_color_settings.h"
#include "quibcore/prerender/pre_render_effects_settings.h"
#include "quibcore/util/image_memory.h"

namespace quib {

// Returns the prepared image: w·h pixels of 4 bytes, alpha as in the input. Malformed input (a zero
// size, a size whose byte count overflows, a buffer too short) comes back as an unchanged copy.
PixelBytes preprocess_source_rgba(std::uint32_t width, std::uint32_t height,
                                  std::span<const std::uint8_t> rgba, const ConversionSettings& settings);

// The same, taking over the caller's pixels, for a caller that needs them no longer: when only the
// outline can change the image it darkens them in place rather than in a full-size copy. Otherwise,
// and for malformed input, it behaves as above.
PixelBytes preprocess_source_rgba(std::uint32_t width, std::uint32_t height, PixelBytes&& rgba,
                                  const ConversionSettings& settings);

// The same with the pieces of the settings it reads.
PixelBytes preprocess_source_rgba(std::uint32_t width, std::uint32_t height,
                                  std::span<const std::uint8_t> rgba, const PreRenderColorSettings& colors,
                                  const PreRenderEffectsSettings& effects, EdgeMode edge_mode,
                                  float edge_outline_strength);

}  // namespace quib
