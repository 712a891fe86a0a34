#pragma once
// How every block mode looks at a cell: the average of its pixels, a small grid of conditioned
// sample colours over it, and the palette index of each sample.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/rgb.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/region_sums.h"
#include "quibcore/convert/small_list.h"
#include "quibcore/model/conversion_settings.h"

namespace quib {

// The finest sampling grid of a cell is 4 x 8.
inline constexpr std::size_t MAX_CELL_SAMPLES = 32;

using SampleColors = SmallList<Rgbf, MAX_CELL_SAMPLES>;
using SampleIndices = SmallList<std::size_t, MAX_CELL_SAMPLES>;

// A sampling grid of sw x sh sub-blocks.
struct SampleGrid {
  std::size_t sw = 0;
  std::size_t sh = 0;

  friend bool operator==(const SampleGrid&, const SampleGrid&) = default;
};

// A cell's average and the raw (not yet conditioned) averages of the sub-blocks of one sampling
// grid, row-major, all taken in one pass over the cell's pixels.
struct CellPass {
  Rgbf average;
  SampleGrid grid;
  SampleColors blocks;
};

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

// The pass of cell `cell` for `grid`, averaging the way `averaging` says; the same values as
// average_region_by on the cell and on each sub-block.
CellPass average_cell_and_subblocks(const RgbaView& image, CellPosition cell, SampleAveraging averaging,
                                    SampleGrid grid);

// The passes of out.size() cells of grid row y from column first_x on (fewer where the row ends),
// the same as average_cell_and_subblocks cell by cell; each pixel row is read once for all of them.
void cell_passes_of_row(const RgbaView& image, const CellLayout& layout, std::size_t y, std::size_t first_x,
                        SampleAveraging averaging, SampleGrid grid, std::span<CellPass> out);

// The byte colour nearest_palette_index quantises a sample to, packed as pack_rgb packs it.
std::uint32_t quantized_packed_rgb(Rgbf c);

// quantized_packed_rgb of each of a cell's samples (at most MAX_CELL_SAMPLES), into packed[i].
void quantize_samples(std::span<const Rgbf> colors, std::span<std::uint32_t> packed);

// Prefilter toward the cell average, optional monochrome, then contrast and level.
Rgbf condition_sample(Rgbf sample, Rgbf cell_average, const GeometricScanSettings& scan);

// sw * sh conditioned sample colours of a cell, row-major.
SampleColors sample_cell_rgbs(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                              const GeometricScanSettings& scan, std::size_t sw, std::size_t sh,
                              SampleAveraging averaging = SampleAveraging::Plain);

// The same, reusing the pass's sub-blocks when they are of `grid`.
SampleColors sample_cell_rgbs(const RgbaView& image, CellPosition cell, const CellPass& pass,
                              const GeometricScanSettings& scan, SampleGrid grid, SampleAveraging averaging);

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

// The same from a pass over the cell; the pass holding the scan's first grid saves reading the
// pixels twice.
CellSamples sample_cell_indices_for_scan(const RgbaView& image, CellPosition cell, const CellPass& pass,
                                         const ConversionSettings& settings, const NearestPaletteLookup& lookup,
                                         SampleAveraging averaging);

// The grid the scan resolution samples first: 2 x 2 (refined later when adaptive) or 4 x 4.
SampleGrid first_scan_grid(ScanResolution resolution);

}  // namespace quib
