#pragma once
// What every cell of one conversion shares: the image, the settings, the output's palette and
// restrictions, and the tables set up once before the first cell.

#include <cstddef>
#include <span>

#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/coverage_ramp.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"

namespace quib {

class Mode4Tables;

struct ConversionContext {
  RgbaView image;
  const ConversionSettings* settings = nullptr;
  const OutputProfile* profile = nullptr;
  std::span<const PaletteEntry> palette;
  const NearestPaletteLookup* lookup = nullptr;
  std::size_t cols = 1;
  std::size_t rows = 1;
  // Bright backgrounds are allowed (iCE, 256 colours, or use_ice).
  bool ice = false;
  // False only where the output shows backgrounds 0 to 7 alone (the blink attribute).
  bool unrestricted = false;
  // adjusted_geometry_tolerance of the settings.
  float tolerance = 0.0f;
  // The ramp entries Modes 2 and 3 search.
  RampCandidates ramp;
  // The background choice of the palette, output and render style, with its per-entry tables;
  // absent, each cell works the entries out itself.
  const BackgroundScoring* background = nullptr;

  // The cell and sub-block rectangles; absent, they are computed cell by cell.
  const CellLayout* layout = nullptr;

  // Mode 4's templates and candidates for the job's bank; set only for Mode 4.
  const Mode4Tables* mode4 = nullptr;

  CellPosition cell(std::size_t x, std::size_t y) const { return {x, y, cols, rows, layout}; }

  // choose_background_index of the output and settings, through the tables when they are set.
  std::size_t choose_background(const ColorRanking& ranking, std::size_t fg) const;
};

// The per-conversion values of a conversion of `image` for `profile`; `lookup` must outlive it.
ConversionContext make_conversion_context(const OutputProfile& profile, const ConversionSettings& settings,
                                          RgbaView image, std::span<const PaletteEntry> palette,
                                          const NearestPaletteLookup& lookup);

}  // namespace quib
