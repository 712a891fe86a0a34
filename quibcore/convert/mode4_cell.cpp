#include "quibcore/convert/mode4_cell.h"

#include <cassert>

#include "quibcore/convert/adaptive_sampling.h"
#include "quibcore/convert/mode4_glyph_match.h"

namespace quib {

CellSamples sample_mode4_cell(const ConversionContext& context, CellPosition cell, Rgbf cell_average) {
  const ConversionSettings& settings = *context.settings;
  const GeometricScanSettings& scan = settings.geometric_scan;
  const auto fine = [&] {
    return CellSamples{
        4, 8, sample_cell_palette_indices(context.image, cell, cell_average, scan, *context.lookup, 4, 8)};
  };
  switch (scan.scan_resolution) {
    case ScanResolution::Block4x8Sample2x2:
      return {4, 4,
              sample_cell_palette_indices(context.image, cell, cell_average, scan, *context.lookup, 4, 4)};
    case ScanResolution::AdaptiveMixed: {
      const SampleColors coarse = sample_cell_rgbs(context.image, cell, cell_average, scan, 4, 4);
      SampleIndices indices = sample_palette_indices(coarse, *context.lookup);
      if (adaptive_sampling_should_refine(coarse, indices, context.tolerance, scan.pattern_bias)) {
        return fine();
      }
      return {4, 4, indices};
    }
    case ScanResolution::Block8x16Sample4x4:
    default: return fine();
  }
}

CellAssignment mode4_assignment(const ConversionContext& context, const CellSamples& samples) {
  assert(context.mode4 != nullptr && "Mode 4 tables are set up before the first cell");
  const ColorRanking ranking = ranked_color_counts(samples.indices, context.palette.size());
  const std::size_t fg = top_ranked_index(ranking);
  const std::size_t bg = choose_background_index(ranking, context.palette, context.profile->color_mode,
                                                 context.profile->background_mode, *context.settings, fg);
  Mode4Choice choice{0x20, fg, bg, 0.0f};
  if (!samples.indices.empty()) {
    const SamplePattern pattern = classify_samples_to_pair(samples.indices, fg, bg, context.palette);
    choice = match_mode4_glyph(pattern.span(), samples.sh, fg, bg, *context.mode4);
  }
  // Every Mode 4 output (XBIN, PNG) shows bright backgrounds: the unrestricted rules apply.
  const std::size_t distinct_bg =
      ensure_distinct_background_index(choice.code, choice.fg, choice.bg, ranking, context.palette, true);
  return normalize_cell_assignment(choice.code, choice.fg, distinct_bg, context.palette, true);
}

CellAssignment xbin_font_cell(const ConversionContext& context, std::size_t x, std::size_t y, Rgbf average) {
  return mode4_assignment(context, sample_mode4_cell(context, context.cell(x, y), average));
}

}  // namespace quib
