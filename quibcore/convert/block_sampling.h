#pragma once
// How every block mode looks at a cell: the average of its pixels, a small grid of conditioned
// sample colours over it, and the palette index of each sample.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/rgb.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/small_list.h"
#include "quibcore/model/conversion_settings.h"

namespace quib {

// The finest sampling grid of a cell is 4 x 8.
inline constexpr std::size_t MAX_CELL_SAMPLES = 32;

using SampleColors = SmallList<Rgbf, MAX_CELL_SAMPLES>;
using SampleIndices = SmallList<std::size_t, MAX_CELL_SAMPLES>;

// Which pixels of a sub-rectangle a sample averages: all of them, or the interlaced checker of
// Mode 3 (pixels whose x + y is even).
enum class SampleAveraging : std::uint8_t { Plain, Interlaced };

// The sampling grid of a cell and its palette indices, row-major.
struct CellSamples {
  std::size_t sw = 0;
  std::size_t sh = 0;
  SampleIndices indices;
};

// Mean of R / 255, G / 255, B / 255 over the rectangle (clipped to the image), summed in row-major
// order; (0, 0, 0) when it holds no pixel.
Rgbf average_region(const RgbaView& image, PixelBounds bounds);

// The same over the pixels with x + y even; the plain average when the rectangle holds none.
Rgbf average_region_interlaced(const RgbaView& image, PixelBounds bounds);

Rgbf average_region_by(SampleAveraging averaging, const RgbaView& image, PixelBounds bounds);

// The averages of out.size() cells of grid row y from column first_x on, the same as averaging
// cell by cell.
void average_cells_of_row(const RgbaView& image, const CellLayout& layout, std::size_t y, std::size_t first_x,
                          SampleAveraging averaging, std::span<Rgbf> out);

// Prefilter toward the cell average, optional monochrome, then contrast and level.
Rgbf condition_sample(Rgbf sample, Rgbf cell_average, const GeometricScanSettings& scan);

// sw * sh conditioned sample colours of a cell, row-major.
SampleColors sample_cell_rgbs(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                              const GeometricScanSettings& scan, std::size_t sw, std::size_t sh,
                              SampleAveraging averaging = SampleAveraging::Plain);

// The nearest palette index of each sample colour.
SampleIndices sample_palette_indices(const SampleColors& colors, const NearestPaletteLookup& lookup);

// sample_cell_rgbs followed by the nearest palette index of each sample.
SampleIndices sample_cell_palette_indices(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                          const GeometricScanSettings& scan, const NearestPaletteLookup& lookup,
                                          std::size_t sw, std::size_t sh,
                                          SampleAveraging averaging = SampleAveraging::Plain);

// The samples the scan resolution asks for: 2 x 2, 4 x 4, or 2 x 2 refined to 4 x 4 when the
// adaptive test says the coarse grid misses detail.
CellSamples sample_cell_indices_for_scan(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                         const ConversionSettings& settings, const NearestPaletteLookup& lookup,
                                         SampleAveraging averaging = SampleAveraging::Plain);

}  // namespace quib
