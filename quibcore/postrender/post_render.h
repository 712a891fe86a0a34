#pragma once
// The cell-space cleanup that reshapes a finished grid: clutter removal, background flattening,
// colour-pair unification, shade and half-block smoothing, black separators and a focal contrast
// push. Edits whole cells (glyph and palette indices), never pixels.

#include <cstdint>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/preview_grid.h"

namespace quib {

// Runs the enabled passes on `grid` in place with the palette of `color_mode`. Does nothing unless
// the cleanup is enabled, one of its seven strengths (all but focus_boost) is above 0 and the grid
// has cells; a grid whose cell count is not width * height is left unchanged.
void apply_post_render(std::uint8_t color_mode, std::uint8_t background_mode,
                       const ConversionSettings& settings, PreviewGrid& grid);

// Whether the output can show high-intensity backgrounds: iCE, 256 colours or a bright
// background mode.
bool post_render_allows_bright_backgrounds(std::uint8_t color_mode, std::uint8_t background_mode,
                                           bool use_ice);

}  // namespace quib
