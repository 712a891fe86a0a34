#pragma once
// A cached nearest-palette search for one palette and one metric, built once per conversion and
// then asked once per sample (millions of times) instead of nearest_palette_index.
//
// The answer depends only on the quantised 8-bit colour, so every answer is remembered in a table
// keyed by the packed colour (16 MiB, or 32 MiB for palettes over 255 entries). The table is
// allocated zeroed and untouched, so only the memory of colours actually met is committed. A miss
// starts from the answer of an already known neighbouring colour and then searches only the
// palette entries that lower bounds cannot rule out (CIEDE2000 on a small palette: close
// estimates of every entry, the formula only for those too close to call). CIEDE2000 on a longer
// palette first settles which entries can be the nearest for any colour of a small RGB cell, once
// per cell; most cells leave one entry, which answers their misses without a search. Results are
// identical to the plain search.
// Lookups may run on several threads at once: a table slot is written atomically with the one value
// any thread would compute, so results never depend on timing.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "quibcore/color/metric_distance.h"
#include "quibcore/color/palette.h"
#include "quibcore/color/rgb.h"
#include "quibcore/model/enums.h"

namespace quib {

struct Ciede2000Columns;

class NearestPaletteLookup {
 public:
  NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric);
  ~NearestPaletteLookup();
  NearestPaletteLookup(NearestPaletteLookup&&) noexcept;
  NearestPaletteLookup& operator=(NearestPaletteLookup&&) noexcept;

  // Same result as nearest_palette_index(colour, palette, metric).
  std::uint64_t nearest(Rgbf colour) const { return nearest_packed(pack_rgb(quantize_rgb(colour))); }
  std::uint64_t nearest_packed(std::uint32_t packed) const;

  ColorMetric metric() const { return metric_; }
  std::size_t palette_size() const { return palette_size_; }

 private:
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  static constexpr std::uint32_t kNoHint = 0xFFFFFFFFu;

  // Palette position of the nearest entry. `hint` (a position, or kNoHint) is tried first: a
  // good first guess narrows what the bounds leave to search; it never changes the answer.
  std::size_t search(std::uint32_t packed, std::uint32_t hint) const;
  template <ColorMetric M>
  std::size_t search_window(const MetricColor& sample, std::uint32_t hint) const;
  std::size_t search_ciede2000(const MetricColor& sample, std::uint32_t hint) const;
  Ciede2000Columns ciede2000_columns() const;
  // Places [first, last) in the sorted columns whose axis coordinate lies in [from, to].
  std::pair<std::size_t, std::size_t> window(bool axis_is_y, float from, float to) const;
  // The same for the L* column (CIEDE2000), possibly a little wider.
  std::pair<std::size_t, std::size_t> lightness_window(float from, float to) const;
  template <class Slot>
  std::uint32_t neighbour_hint(std::uint32_t packed) const;
  template <class Slot>
  std::size_t known_position(std::uint32_t packed) const;
  // Palette position of the nearest entry for a colour not in the table.
  template <class Slot>
  std::size_t settle(std::uint32_t packed) const;
  // A CIEDE2000 cell's candidates: the count in the low byte of the first word (or a mark for
  // more than fit, or for a cell seen but not yet listed), then up to 15 places in the sorted
  // columns, a byte each, in the bytes that follow across both words.
  struct CellList {
    std::uint64_t words[2] = {0, 0};
    std::size_t count() const { return static_cast<std::size_t>(words[0] & 0xFFu); }
    std::uint32_t place(std::size_t k) const {
      return static_cast<std::uint32_t>((words[(k + 1) / 8] >> (8 * ((k + 1) % 8))) & 0xFFu);
    }
  };
  // The list of the cell holding `packed` as far as known (count 0 for an unknown cell), its
  // computation and storing, and the nearest entry among a list's candidates.
  CellList known_cell_list(std::uint32_t packed) const;
  CellList compute_cell_list(std::uint32_t packed) const;
  void store_cell_list(std::uint32_t packed, const CellList& list) const;
  // Whether a cell next to the one holding `packed` has a list.
  bool listed_neighbour_cell(std::uint32_t packed) const;
  std::size_t search_cell(std::uint32_t packed, const CellList& list) const;

  ColorMetric metric_;
  std::size_t palette_size_ = 0;
  // Positions below count the distinct entries in palette order, the first of any repeats.
  std::vector<std::uint64_t> indices_;  // index field by position
  // The metric's coordinates of every entry as four columns, sorted by the metric's axis
  // coordinate and padded to whole vector blocks, with the palette position of each.
  std::vector<float> xs_;
  std::vector<float> ys_;
  std::vector<float> zs_;
  std::vector<float> ws_;
  std::vector<float> inverse_sls_;  // CIEDE2000 only: 1/SL of each entry's L*
  std::vector<float> rt_shares_;    // CIEDE2000 only: each entry's ciede2000_chroma_caps
  std::vector<float> inverse_scs_sq_;
  // CIEDE2000 only: the first place in the sorted columns with L* >= k, for whole k.
  static constexpr std::size_t kLightnessSteps = 128;
  std::vector<std::uint32_t> lightness_starts_;
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint32_t> sorted_at_;  // palette position -> place in the sorted columns
  // Position + 1 of the nearest entry per packed colour, 0 while not yet known: one byte per
  // colour for up to 255 distinct entries, two bytes up to 65534. Absent when the palette is
  // empty or longer, or when the allocation failed; every call then searches.
  std::unique_ptr<void, FreeDeleter> table_;
  bool wide_table_ = false;
  // CIEDE2000 cells of 4 x 4 x 4 colours, a CellList each, zero while not yet known. Absent for
  // other metrics, for palettes searched whole or over 255 distinct entries, or when the
  // allocation failed.
  std::unique_ptr<void, FreeDeleter> cells_;
  // Whether a miss starts from a neighbouring colour's answer (not when the palette is searched
  // whole anyway).
  bool wants_hint_ = true;
};

}  // namespace quib
