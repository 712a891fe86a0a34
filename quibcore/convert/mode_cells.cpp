/*
 * Turns a cell's samples into a glyph and its colours for each conversion mode. Each cell function
 * samples the cell, and rank_cell counts its colours and picks foreground and background. Mode 1
 * then tries a half-block split and falls back to a shade, while Modes 2 and 3 fit a ramp glyph.
 * settle_cell applies the background rules and the normalisation that shades and ramps share.
 * mode_branch_for maps a mode to its cell function, its averaging and its first grid.
 */
#include "quibcore/convert/mode_cells.h"

#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/coverage_ramp.h"
#include "quibcore/convert/geometric_scan.h"
#include "quibcore/convert/interlaced_sampling.h"
#include "quibcore/convert/mode4_cell.h"

namespace quib {
namespace {

// A sampled cell with its ranking and its foreground and background candidates.
struct RankedCell {
  // Held by reference, so a RankedCell must not outlive the samples it ranks.
  const CellSamples& samples;
  ColorRanking ranking;
  std::size_t fg = 0;
  std::size_t bg = 0;
};

RankedCell rank_cell(const ConversionContext& context, const CellSamples& samples) {
  // The ranking is built in place, not copied in.
  RankedCell cell{samples, ranked_color_counts(samples.indices, context.palette.size())};
  cell.fg = top_ranked_index(cell.ranking);
  cell.bg = context.choose_background(cell.ranking, cell.fg);
  return cell;
}

CellSamples sample_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass,
                        SampleAveraging averaging) {
  return sample_cell_indices_for_scan(context.image, cell, pass, *context.settings, *context.lookup, averaging);
}

// The distinct-background rule, the dark twin behind a bright shade where blink backgrounds
// cannot show it, then the normalisation.
CellAssignment settle_cell(const ConversionContext& context, const RankedCell& cell, CellAssignment chosen) {
  std::size_t bg = ensure_distinct_background_index(chosen.code, chosen.fg, chosen.bg, cell.ranking,
                                                    context.palette, context.unrestricted);
  // Without ice colours, a shade with a bright foreground (8 or more) in a palette of 16 or more
  // colours gets the dark twin of that foreground as background. This overrides the
  // distinct-background result: fg 12 gives bg 12 & 7 = 4.
  if (!context.ice && is_shade(chosen.code) && context.palette.size() >= 16 && chosen.fg >= 8) {
    bg = chosen.fg & 7;
  }
  return normalize_cell_assignment(chosen.code, chosen.fg, bg, context.palette, context.unrestricted);
}

// Modes 2 and 3 share this path and differ only in the averaging passed to the sampler.
CellAssignment ramp_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass,
                         SampleAveraging averaging) {
  return coverage_ramp_assignment(context, sample_cell(context, cell, pass, averaging));
}

}  // namespace

CellAssignment geometric_scan_assignment(const ConversionContext& context, const CellSamples& sampled) {
  const RankedCell cell = rank_cell(context, sampled);
  const CellSamples& samples = cell.samples;
  // Cells of many colours, each in a few samples, cannot split: the test is skipped for them.
  const bool full_grid = samples.indices.size() == samples.sw * samples.sh;
  // The ruled-out shortcut relies on a complete sw x sh grid, so a partial grid always runs
  // detection. A ruled-out cell takes the default match, of kind None.
  const GeometricMatch match = full_grid && split_ruled_out(cell.ranking, samples.sw, samples.sh)
                                   ? GeometricMatch{}
                                   : detect_geometric_match(samples.indices, samples.sw, samples.sh, context.tolerance);
  // A half block is used only when the split's colours are exactly the ranked fg and bg; anything
  // else falls through to a shade.
  if (const auto half = half_block_for_match(match, cell.fg, cell.bg)) {
    // A clean split already has the colours it shows: no fix-up, no normalisation.
    const std::size_t bg =
        ensure_distinct_background_index(*half, cell.fg, cell.bg, cell.ranking, context.palette, context.unrestricted);
    return {*half, cell.fg, bg};
  }
  const std::size_t top_count = cell.ranking.empty() ? 0 : cell.ranking.front().count;
  // 10 of 16 samples give a share of 0.625; no samples give 0 instead of a division by zero.
  const float share = samples.indices.empty()
                          ? 0.0f
                          : static_cast<float>(top_count) / static_cast<float>(samples.indices.size());
  const std::uint8_t code = choose_shade_code(share, cell.fg, context.settings->render_style.outline_priority);
  return settle_cell(context, cell, {code, cell.fg, cell.bg});
}

CellAssignment coverage_ramp_assignment(const ConversionContext& context, const CellSamples& sampled) {
  const RankedCell cell = rank_cell(context, sampled);
  const SamplePattern pattern = classify_samples_to_pair(cell.samples.indices, cell.fg, cell.bg, context.palette);
  const CellAssignment chosen =
      choose_coverage_ramp_character(pattern, cell.samples.sw, cell.samples.sh, context.ramp, cell.fg, cell.bg);
  return settle_cell(context, cell, chosen);
}

CellAssignment geometric_scan_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass) {
  return geometric_scan_assignment(context, sample_cell(context, cell, pass, SampleAveraging::Plain));
}

CellAssignment coverage_ramp_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass) {
  return ramp_cell(context, cell, pass, SampleAveraging::Plain);
}

CellAssignment interlaced_ramp_cell(const ConversionContext& context, CellPosition cell, const CellPass& pass) {
  return ramp_cell(context, cell, pass, SampleAveraging::Interlaced);
}

// XbinFont samples its own first grid and the other modes the shared scan grid. Only ReservedMode3
// averages interlaced, and any other mode gets nothing.
std::optional<ModeBranch> mode_branch_for(ConversionMode mode, ScanResolution resolution) {
  const SampleGrid scan_grid = first_scan_grid(resolution);
  switch (mode) {
    case ConversionMode::GeometricScan: return ModeBranch{geometric_scan_cell, SampleAveraging::Plain, scan_grid};
    case ConversionMode::CoverageRamp: return ModeBranch{coverage_ramp_cell, SampleAveraging::Plain, scan_grid};
    case ConversionMode::ReservedMode3:
      return ModeBranch{interlaced_ramp_cell, SampleAveraging::Interlaced, scan_grid};
    case ConversionMode::XbinFont:
      return ModeBranch{xbin_font_cell, SampleAveraging::Plain, first_mode4_grid(resolution)};
    default: return std::nullopt;
  }
}

}  // namespace quib
