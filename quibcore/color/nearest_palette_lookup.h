#pragma once
// A cached nearest-palette search for one palette and one metric, built once per conversion and
// then asked once per sample (millions of times) instead of nearest_palette_index.
//
// The answer depends only on the quantised 8-bit colour, so every answer is remembered in a table
// keyed by the packed colour (16 MiB, or 32 MiB for palettes over 255 entries). The table is
// allocated zeroed and untouched, so only the memory of colours actually met is committed. A miss
// starts from the answer of an already known neighbouring colour and then searches only the
// palette entries that lower bounds cannot rule out (CIEDE2000 on a small palette: close
// estimates of every entry, the formula only for those too close to call). Results are identical
// to the plain search.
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
  // Places [first, last) in the sorted columns whose axis coordinate lies in [from, to].
  std::pair<std::size_t, std::size_t> window(bool axis_is_y, float from, float to) const;
  // The same for the L* column (CIEDE2000), possibly a little wider.
  std::pair<std::size_t, std::size_t> lightness_window(float from, float to) const;
  template <class Slot>
  std::uint32_t neighbour_hint(std::uint32_t packed) const;
  template <class Slot>
  std::size_t known_position(std::uint32_t packed) const;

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
  // Whether a miss starts from a neighbouring colour's answer (not when the palette is searched
  // whole anyway).
  bool wants_hint_ = true;
};

}  // namespace quib
