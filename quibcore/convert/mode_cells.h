#pragma once
// The per-cell branch of each conversion mode: glyph, foreground and background of cell (x, y).

#include <cstddef>
#include <optional>

#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/conversion_context.h"
#include "quibcore/model/enums.h"

namespace quib {

// The assignment of a cell from its samples: Mode 1, and Modes 2 and 3 (which differ only in how
// they sample).
CellAssignment geometric_scan_assignment(const ConversionContext& context, const CellSamples& samples);
CellAssignment coverage_ramp_assignment(const ConversionContext& context, const CellSamples& samples);

// A cell from the pass over its pixels (its average taken the way its mode averages, and the
// sub-blocks of the mode's first sampling grid).
// Mode 1: half blocks from a clean split, otherwise a shade.
CellAssignment geometric_scan_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass);
// Mode 2: the best-fitting ramp glyph.
CellAssignment coverage_ramp_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass);
// Mode 3: Mode 2 on the interlaced pixels.
CellAssignment interlaced_ramp_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass);

using CellConverter = CellAssignment (*)(const ConversionContext&, CellPosition, const CellPass&);

// A mode's per-cell function, how it averages a cell and the grid it samples first.
struct ModeBranch {
  CellConverter convert = nullptr;
  SampleAveraging averaging = SampleAveraging::Plain;
  SampleGrid first_grid;
};

// The branch of `mode` at a scan resolution, or nothing for a mode this converter does not draw.
std::optional<ModeBranch> mode_branch_for(ConversionMode mode, ScanResolution resolution);

}  // namespace quib
