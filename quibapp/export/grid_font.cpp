/*
 * Picks the grid's own font bank if it has one, otherwise the preview font for its mode4 flag.
 */
#include "quibapp/export/grid_font.h"

#include "quibcore/fonts/protected_font.h"

namespace quib {

const FontBank& grid_font(const PreviewGrid& grid) {
  return grid.custom_font ? *grid.custom_font : preview_font_bytes(grid.mode4);
}

}  // namespace quib
