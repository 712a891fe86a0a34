#pragma once
// The vector passes of the CIEDE2000 palette lookup: bounds and estimates of a sample (or of a box
// of colours) against whole blocks of palette columns at once. Each is compiled for several
// instruction sets and picked when the program loads; every lane computes what one at a time
// would (no contraction), so results never depend on the processor.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "quibcore/color/ciede2000_box_bounds.h"
#include "quibcore/color/metric_bounds.h"
#include "quibcore/color/metric_distance.h"

namespace quib {

// The CIEDE2000 columns of a lookup, sorted by L*, padded to whole vector blocks.
struct Ciede2000Columns {
  const float* l;
  const float* a;
  const float* b;
  const float* c;
  const float* inverse_sl;
  const float* rt_share;
  const float* inverse_sc_sq;
  const std::uint32_t* positions;  // kPadding in padding lanes
};

namespace palette_passes {

// Distances are computed this many entries at a time: a fixed count the compiler turns into
// vector instructions. Lane results are the same as one at a time (no contraction, IEEE lanes).
constexpr std::size_t kLanes = 8;
// CIEDE2000 estimates are computed this many at a time; the columns are padded to whole blocks.
constexpr std::size_t kEstimateLanes = 16;
// Half as many lanes: one AVX2 register, whose divisions and square roots finish sooner than a
// full AVX-512 register's, for short candidate lists.
constexpr std::size_t kShortEstimateLanes = kEstimateLanes / 2;
// The place of padding lanes.
constexpr std::uint32_t kPadding = 0xFFFFFFFFu;

// A CIEDE2000 candidate: its lower bound and its place in the sorted columns.
using Candidate = std::pair<float, std::uint32_t>;

// Columns of a few entries, each with the hue weights of its pairs with a box's colours.
struct HueBoundedEntries {
  float l[256];
  float a[256];
  float b[256];
  float c[256];
  float t_lo[256];
  float t_hi[256];
  float rotation[256];
  float half_sin_lo[256];
  float half_sin_hi[256];
  float turn[256];
};

constexpr float (HueBoundedEntries::*kHueBoundedColumns[])[256] = {
    &HueBoundedEntries::l,      &HueBoundedEntries::a,           &HueBoundedEntries::b,
    &HueBoundedEntries::c,      &HueBoundedEntries::t_lo,        &HueBoundedEntries::t_hi,
    &HueBoundedEntries::rotation, &HueBoundedEntries::half_sin_lo, &HueBoundedEntries::half_sin_hi,
    &HueBoundedEntries::turn};

// Writes the entries of blocks [begin, end) whose coarse bound is at or under `limit` to `out`,
// which has room for every entry, and returns how many there are. `inverse_sl` and `caps` are the
// sample's ciede2000_inverse_sl and ciede2000_chroma_caps. Most blocks of a lightness window hold
// no survivor, and a cheaper, weaker bound over the block mostly tells so.
std::size_t coarse_survivors(const MetricColor& sample, float inverse_sl, Ciede2000ChromaCaps caps,
                             const Ciede2000Columns& at, std::size_t begin, std::size_t end, float limit,
                             Candidate* out);

// The place of the entry nearest to the sample in plain L*a*b* distance among the places
// [begin, end), begin a multiple of kLanes: a first guess at the CIEDE2000 answer when no
// neighbouring colour's answer is known.
std::size_t nearest_by_lab(const MetricColor& sample, const Ciede2000Columns& at, std::size_t begin,
                           std::size_t end);

// Lower and upper bounds on the distances of kEstimateLanes entries, held as columns, from
// CIEDE2000 estimates (`rotation`: ciede2000_rotation_nodes()). Padding lanes come out as any
// other: the caller skips them.
void estimate_ranges(const MetricColor& sample, const float* l, const float* a, const float* b, const float* c,
                     const float* rotation, float* lower, float* upper);

// The same for kShortEstimateLanes entries.
void estimate_short_ranges(const MetricColor& sample, const float* l, const float* a, const float* b,
                           const float* c, const float* rotation, float* lower, float* upper);

// Lower and upper bounds on the distances from every colour of `box` to the entries [begin, end)
// of the columns (box bounds, see ciede2000_box_bounds.h).
void box_ranges(const LabBox& box, const Ciede2000Columns& at, std::size_t begin, std::size_t end, float* lower,
                float* upper);

// Bounds over `box` of the entries [0, end) of `at`.
void box_ranges_by_hue(const LabBox& box, const HueBoundedEntries& at, std::size_t end, float* __restrict lower,
                       float* __restrict upper);

}  // namespace palette_passes
}  // namespace quib
