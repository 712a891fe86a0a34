#pragma once
// Which palette entry is closest to a colour, by one of the eleven metrics.

#include <cstdint>
#include <span>

#include "quibcore/color/palette.h"
#include "quibcore/color/rgb.h"
#include "quibcore/model/enums.h"

namespace quib {

// Quantises the colour to 8 bits, walks the palette in order and returns the index field of the
// entry with the smallest distance; the earliest entry wins a tie and a NaN distance never wins.
// An empty palette gives 0.
std::uint64_t nearest_palette_index(Rgbf colour, std::span<const PaletteEntry> palette, ColorMetric metric);

// The same search for an already quantised packed colour.
std::uint64_t nearest_palette_index_packed(std::uint32_t packed, std::span<const PaletteEntry> palette,
                                           ColorMetric metric);

}  // namespace quib
