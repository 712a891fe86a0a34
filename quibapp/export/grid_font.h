#pragma once

#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/preview_grid.h"

namespace quib {

// The bank a grid is drawn and saved with: the bank it was matched against when one was loaded,
// else the built-in bank for its mode (protected Mode 4 shapes or plain CP437).
const FontBank& grid_font(const PreviewGrid& grid);

}  // namespace quib
