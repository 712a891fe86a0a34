#pragma once
// A cached nearest-palette search for one palette and one metric, built once per conversion and
// then asked once per sample (millions of times) instead of nearest_palette_index.
//
// The answer depends only on the quantised 8-bit colour, so every answer is remembered in a table
// keyed by the packed colour (16 MiB, or 32 MiB for palettes over 255 entries). The table is
// allocated zeroed and untouched, so only the memory of colours actually met is committed. A miss
// starts from the answer of an already known neighbouring colour and then searches only the
// palette entries that lower bounds cannot rule out. Results are identical to the plain search.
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
  std::size_t search_ciede2000(std::uint32_t packed, std::uint32_t hint) const;
  // The nearest among candidates (bound, place in the sorted columns) that hold every entry that
  // can be at or under `limit`, an upper bound on the nearest distance. Reorders the candidates.
  std::size_t narrow_ciede2000(const MetricColor& sample, std::pair<float, std::uint32_t>* candidates,
                               std::size_t count, float limit) const;

  // CIEDE2000 only: the entries that can be nearest to some colour of a cube of colours, by
  // palette position.
  struct CubeCandidates {
    std::uint32_t count = 0;
    std::uint16_t positions[15] = {};
  };
  // The candidates for the colours of a cube holding `packed`, computed the first time the cube
  // is met; false when there are too many to keep.
  bool cube_candidates(std::uint32_t packed, CubeCandidates& out) const;
  // The candidates of the cube of side 2^bits holding `packed`, among `within` when given.
  CubeCandidates find_cube_candidates(std::uint32_t packed, std::uint32_t bits, const CubeCandidates* within) const;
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
  // CIEDE2000 only, per cube of 8 x 8 x 8 colours: the count of candidates (0 while unknown,
  // kTooMany) and up to 15 positions, 16 bits each in four words, written once like the table.
  // Absent for palettes of more than a few dozen distinct entries, or when the allocation failed.
  std::unique_ptr<void, FreeDeleter> cubes_;
  std::unique_ptr<void, FreeDeleter> eighths_;  // the same per 4 x 4 x 4 colours
  std::unique_ptr<void, FreeDeleter> cube_misses_;  // misses met per cube, then per eighth
};

}  // namespace quib
