#pragma once
// Mode 4 (font matching) per cell: sample the cell, find its two colours and pattern, and pick the
// glyph of the bank that draws it best.

#include <cstddef>

#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/conversion_context.h"

namespace quib {

// The samples of a Mode 4 cell: 4 x 4 for the coarse resolution, 4 x 8 for the fine one, and for
// the adaptive one 4 x 4 refined to 4 x 8 when the refinement test asks for it.
CellSamples sample_mode4_cell(const ConversionContext& context, CellPosition cell, Rgbf cell_average);
// The same from a pass over the cell, reusing its sub-blocks when they are of the grid sampled first.
CellSamples sample_mode4_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass);

// The grid Mode 4 samples first: 4 x 8 for the fine resolution, otherwise 4 x 4.
SampleGrid first_mode4_grid(ScanResolution resolution);

// Glyph, foreground and background of a sampled cell; needs `context.mode4`.
CellAssignment mode4_assignment(const ConversionContext& context, const CellSamples& samples);

// The Mode 4 branch of the converter for a cell and the pass over its pixels (plain average).
CellAssignment xbin_font_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass);

}  // namespace quib
