#pragma once
// The preview grid drawn as true-colour pixels, 8x16 per cell in the grid's own font: the picture
// of the preview pane and of the PNG export.

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/rgba_image.h"

namespace quib {

inline constexpr std::uint64_t CELL_PIXEL_WIDTH = 8;
inline constexpr std::uint64_t CELL_PIXEL_HEIGHT = 16;

// max(width, 1) * 8 by max(height, 1) * 16 pixels, opaque black where no cell is drawn. Uses the
// cells' stored colours, not their palette indices.
RgbaImage preview_to_color_image(const PreviewGrid& grid);

}  // namespace quib
