#pragma once
// The cell converter: an RGBA image (already through the pre-render stages) becomes the preview
// grid of one output profile.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/color/palette.h"
#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/preview_grid.h"

namespace quib {

struct ConvertOptions {
  // Threads that convert rows in parallel; 0 takes one per hardware thread. The grid is the same
  // for any count.
  unsigned threads = 0;
  // Keep the nearest-colour memo of this palette and metric for the next conversion (and take the
  // one the last conversion left, if it matches). Off, the conversion starts from an empty memo
  // and frees it at the end. The grid is the same either way.
  bool reuse_palette_lookup = true;
};

// Converts a width x height RGBA image (4 bytes per pixel, row-major, alpha ignored). Never fails:
// an empty image or a buffer too short for it gives the profile's mock preview. The custom font is
// used by font-matching grids only and dropped otherwise.
PreviewGrid render_preview_from_rgba(const OutputProfile& profile, const ConversionSettings& settings,
                                     std::size_t width, std::size_t height, std::span<const std::uint8_t> pixels,
                                     SharedFontBank custom_font, const ConvertOptions& options = {});

// The last step of every conversion, on the filled grid: the post-render cleanup hooks in here.
void finish_grid(PreviewGrid& grid, const OutputProfile& profile, const ConversionSettings& settings,
                 std::span<const PaletteEntry> palette);

}  // namespace quib
