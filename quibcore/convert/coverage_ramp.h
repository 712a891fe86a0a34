#pragma once
// Modes 2 and 3 draw a cell with the ramp glyph whose shape and declared coverage best fit the
// two-colour pattern of its samples, in either colour orientation.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/coverage_ramp_settings.h"
#include "quibcore/convert/small_list.h"

namespace quib {

// The entries a conversion searches: the enabled ones among the first 12, in order.
using RampCandidates = SmallList<CoverageRampEntry, COVERAGE_RAMP_MAX_ENTRIES>;
RampCandidates coverage_ramp_candidates(std::span<const CoverageRampEntry> entries);

// How badly the CP437 glyph `code`, declared to cover `coverage_percent` of its cell, draws
// `pattern` (sw x sh values whose mean is `coverage`); lower is better.
float ramp_entry_score(std::uint8_t code, std::uint8_t coverage_percent, std::span<const float> pattern,
                       std::size_t sw, std::size_t sh, float coverage);

// The best ramp glyph for the pattern with its foreground and background: F and B as given, or
// exchanged when the glyph fits the inverted pattern better. `entries` is the whole ramp.
CellAssignment choose_coverage_ramp_character(std::span<const float> pattern, std::size_t sw, std::size_t sh,
                                              std::span<const CoverageRampEntry> entries, std::size_t fg,
                                              std::size_t bg);

// The same with the candidates already picked out of the ramp.
CellAssignment choose_coverage_ramp_character(std::span<const float> pattern, std::size_t sw, std::size_t sh,
                                              const RampCandidates& candidates, std::size_t fg, std::size_t bg);

}  // namespace quib
