/*
 * Samples a Mode 4 cell into palette indices on a 4 x 4 or 4 x 8 grid and turns them into a glyph
 * with its two colours. sample_mode4_cell picks the grid from the scan resolution.
 * mode4_assignment ranks the indices, reduces them to a foreground/background pattern and asks
 * match_mode4_glyph for the best glyph. xbin_font_cell chains the two. mode4_assignment reads
 * context.mode4, so the tables must be built before the first cell.
 */
#include "quibcore/convert/mode4_cell.h"

#include <cassert>

#include "quibcore/convert/adaptive_sampling.h"
#include "quibcore/convert/mode4_glyph_match.h"

namespace quib {

SampleGrid first_mode4_grid(ScanResolution resolution) {
  return resolution == ScanResolution::Block8x16Sample4x4 ? SampleGrid{4, 8} : SampleGrid{4, 4};
}

// Wraps a bare average in a default-constructed pass so that both overloads sample the same way.
CellSamples sample_mode4_cell(const ConversionContext& context, CellPosition cell, Rgbf cell_average) {
  CellPass pass;
  pass.average = cell_average;
  return sample_mode4_cell(context, cell, pass);
}

CellSamples sample_mode4_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass) {
  const GeometricScanSettings& scan = context.settings->geometric_scan;
  const auto colors_of = [&](SampleGrid grid) {
    return sample_cell_rgbs(context.image, cell, pass, scan, grid, SampleAveraging::Plain);
  };
  const auto indices_of = [&](SampleGrid grid) {
    return CellSamples{grid.sw, grid.sh, sample_palette_indices(colors_of(grid), *context.lookup)};
  };
  switch (scan.scan_resolution) {
    case ScanResolution::Block4x8Sample2x2: return indices_of({4, 4});
    case ScanResolution::AdaptiveMixed: {
      const SampleColors coarse = colors_of({4, 4});
      // A wide spread refines whatever the indices are: the coarse ones are never looked up.
      if (adaptive_spread_forces_refine(coarse, scan.pattern_bias)) {
        return indices_of({4, 8});
      }
      SampleIndices indices = sample_palette_indices(coarse, *context.lookup);
      // Otherwise the coarse indices decide, and a refine samples the cell again on 4 x 8 instead
      // of reusing the coarse colours.
      if (adaptive_sampling_should_refine(coarse, indices, context.tolerance, scan.pattern_bias)) {
        return indices_of({4, 8});
      }
      return {4, 4, indices};
    }
    case ScanResolution::Block8x16Sample4x4:
    // The fine resolution and any value not listed sample 4 x 8.
    default: return indices_of({4, 8});
  }
}

CellAssignment mode4_assignment(const ConversionContext& context, const CellSamples& samples) {
  assert(context.mode4 != nullptr && "Mode 4 tables are set up before the first cell");
  const ColorRanking ranking = ranked_color_counts(samples.indices, context.palette.size());
  const std::size_t fg = top_ranked_index(ranking);
  const std::size_t bg = context.choose_background(ranking, fg);
  // Without samples the cell stays a space (0x20) in the ranked colours, with score 0.
  Mode4Choice choice{0x20, fg, bg, 0.0f};
  if (!samples.indices.empty()) {
    const SamplePattern pattern = classify_samples_to_pair(samples.indices, fg, bg, context.palette);
    choice = match_mode4_glyph(pattern.span(), samples.sh, fg, bg, *context.mode4);
  }
  // Every Mode 4 output (XBIN, PNG) shows bright backgrounds: the unrestricted rules apply.
  const std::size_t distinct_bg =
      ensure_distinct_background_index(choice.code, choice.fg, choice.bg, ranking, context.palette, true);
  // Normalised with the unrestricted flag fixed to true, not with context.unrestricted.
  return normalize_cell_assignment(choice.code, choice.fg, distinct_bg, context.palette, true);
}

CellAssignment xbin_font_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass) {
  return mode4_assignment(context, sample_mode4_cell(context, cell, pass));
}

}  // namespace quib
