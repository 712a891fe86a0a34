/*
 * Builds the per-conversion values shared by all cells, holding pointers to the profile, settings
 * and lookup, which must outlive the context; cols, rows, layout, background and mode4 are left
 * for the caller to set.
 */
#include "quibcore/convert/conversion_context.h"

#include "quibcore/convert/geometric_scan.h"

namespace quib {

ConversionContext make_conversion_context(const OutputProfile& profile, const ConversionSettings& settings,
                                          RgbaView image, std::span<const PaletteEntry> palette,
                                          const NearestPaletteLookup& lookup) {
  ConversionContext context;
  context.image = image;
  context.settings = &settings;
  context.profile = &profile;
  context.palette = palette;
  context.lookup = &lookup;
  // Bright backgrounds are off only for a DOS-blink colour mode with use_ice unset.
  context.ice = profile.color_mode != COLOR_MODE_DOS_BLINK || settings.use_ice;
  // False only when ice is off and the background mode is DOS blink too.
  context.unrestricted = context.ice || profile.background_mode != COLOR_MODE_DOS_BLINK;
  context.tolerance = adjusted_geometry_tolerance(settings.geometric_scan.geometry_tolerance,
                                                  settings.render_style.halfblock_curve_bias);
  context.ramp = coverage_ramp_candidates(settings.coverage_ramp.entries);
  return context;
}

std::size_t ConversionContext::choose_background(const ColorRanking& ranking, std::size_t fg) const {
  if (background != nullptr) {
    return background->choose(ranking, fg);
  }
  // Without the tables, the same choice is worked out from the palette on each call.
  return choose_background_index(ranking, palette, profile->color_mode, profile->background_mode, *settings, fg);
}

}  // namespace quib
