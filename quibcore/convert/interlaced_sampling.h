#pragma once
// Mode 3 samples the interlaced checker of a cell's pixels (x + y even) instead of all of them.

#include "quibcore/convert/block_sampling.h"

namespace quib {

inline SampleColors sample_cell_rgbs_sparse(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                            const GeometricScanSettings& scan, std::size_t sw, std::size_t sh) {
  return sample_cell_rgbs(image, cell, cell_average, scan, sw, sh, SampleAveraging::Interlaced);
}

inline SampleIndices sample_cell_palette_indices_sparse(const RgbaView& image, CellPosition cell,
                                                        Rgbf cell_average, const GeometricScanSettings& scan,
                                                        const NearestPaletteLookup& lookup, std::size_t sw,
                                                        std::size_t sh) {
  return sample_cell_palette_indices(image, cell, cell_average, scan, lookup, sw, sh, SampleAveraging::Interlaced);
}

// The scan resolution's samples taken from the interlaced pixels: 2 x 2, 4 x 4, or 2 x 2 refined
// to 4 x 4 by the adaptive test.
inline CellSamples sample_cell_indices_for_scan_sparse(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                                       const ConversionSettings& settings,
                                                       const NearestPaletteLookup& lookup) {
  return sample_cell_indices_for_scan(image, cell, cell_average, settings, lookup, SampleAveraging::Interlaced);
}

}  // namespace quib
