#pragma once
// A cached nearest-palette search for one palette and one metric, built once per conversion.
//
// The answer depends only on the quantised 8-bit colour, so every answer is remembered in a table
// keyed by the packed colour. The table is allocated zeroed and untouched, so only the memory pages
// of colours actually met are ever committed; a miss searches precomputed palette-side colour forms.
// Lookups may run on several threads at once: a table slot is written atomically with the one value
// any thread would compute, so results never depend on timing.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "quibcore/color/metric_distance.h"
#include "quibcore/color/palette.h"
#include "quibcore/color/rgb.h"
#include "quibcore/model/enums.h"

namespace quib {

class NearestPaletteLookup {
 public:
  NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric);

  // Same result as nearest_palette_index(colour, palette, metric).
  std::uint64_t nearest(Rgbf colour) const { return nearest_packed(pack_rgb(quantize_rgb(colour))); }
  std::uint64_t nearest_packed(std::uint32_t packed) const;

  ColorMetric metric() const { return metric_; }
  std::size_t palette_size() const { return indices_.size(); }

 private:
  struct FreeDeleter {
    void operator()(std::uint16_t* p) const { std::free(p); }
  };

  // Position of the nearest entry in the palette, by a full search.
  std::size_t search(std::uint32_t packed) const;
  // The same answer for the metrics with a cheap lower bound, visiting entries outward from the
  // sample along one colour coordinate and skipping those whose bound already loses.
  template <ColorMetric M>
  std::size_t search_ordered(const MetricColor& sample) const;

  ColorMetric metric_;
  std::vector<std::uint64_t> indices_;
  std::vector<MetricColor> entries_;
  // Entry positions in order of the ordered search's key (empty for the other metrics).
  std::vector<std::size_t> by_key_;
  // Position + 1 of the nearest entry per packed colour, 0 while not yet known. Absent when the
  // palette is empty or too long for 16-bit slots, or when the allocation failed; every call then
  // searches.
  std::unique_ptr<std::uint16_t[], FreeDeleter> table_;
};

}  // namespace quib
