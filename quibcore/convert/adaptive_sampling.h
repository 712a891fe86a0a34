#pragma once
// Whether a coarse 2 x 2 look at a cell is enough, or the cell needs a finer sampling grid.

#include <span>

#include "quibcore/color/rgb.h"

namespace quib {

// True when the coarse samples (colours and their palette indices, row-major) show more than two
// colours, a colour spread above the threshold, or, lacking a clean split or a dominant colour, an
// edge between the sample rows or columns. `tolerance` is the adjusted geometry tolerance.
bool adaptive_sampling_should_refine(std::span<const Rgbf> colors, std::span<const std::size_t> indices,
                                     float tolerance, float pattern_bias);

// The largest rgb_distance between two of the colours; 0 for fewer than two.
float adaptive_color_spread(std::span<const Rgbf> colors);

// True when the colours alone already decide for refinement (their spread exceeds the threshold),
// whatever their palette indices: the coarse samples then need no palette lookup.
bool adaptive_spread_forces_refine(std::span<const Rgbf> colors, float pattern_bias);

// The spread threshold: 0.075 at pattern bias 0 down to 0.045 at 1.
float adaptive_spread_threshold(float pattern_bias);

}  // namespace quib
