#include "quibcore/color/nearest_palette_lookup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "quibcore/color/ciede2000_box_bounds.h"
#include "quibcore/color/ciede2000_estimate.h"
#include "quibcore/color/ciede2000_palette_passes.h"
#include "quibcore/color/metric_bounds.h"

namespace quib {
namespace {

using palette_passes::box_ranges;
using palette_passes::box_ranges_by_hue;
using palette_passes::Candidate;
using palette_passes::coarse_survivors;
using palette_passes::estimate_ranges;
using palette_passes::estimate_short_ranges;
using palette_passes::HueBoundedEntries;
using palette_passes::kEstimateLanes;
using palette_passes::kHueBoundedColumns;
using palette_passes::kLanes;
using palette_passes::kPadding;
using palette_passes::kShortEstimateLanes;
using palette_passes::nearest_by_lab;

constexpr std::size_t kColorCount = std::size_t{1} << 24;
// A palette this small is estimated whole for every miss, with no window and no first guess.
constexpr std::size_t kWholePaletteEntries = 2 * kEstimateLanes;

// CIEDE2000 cells: aligned 4 x 4 x 4 boxes of the RGB cube.
constexpr std::uint32_t kCellShift = 2;
constexpr std::uint32_t kCellSide = 1u << kCellShift;
constexpr std::size_t kCellCount = std::size_t{1} << (3 * (8 - kCellShift));
// A cell list holds up to this many places (one estimate pass); longer ones are marked long.
constexpr std::size_t kCellPlaces = 15;
static_assert(kCellPlaces <= kEstimateLanes, "a cell's candidates are estimated in one pass");
constexpr std::uint64_t kLongCell = 0xFF;
// A cell not yet listed that has had a miss.
constexpr std::uint64_t kSeenCell = 0xFE;
// A cell's first guess is sought among the entries within this much lightness of its centre.
constexpr float kGuessLightness = 12.0f;

constexpr std::uint32_t cell_of(std::uint32_t packed) {
  constexpr std::uint32_t kBits = 8 - kCellShift;
  const std::uint32_t r = (packed & 0xFFu) >> kCellShift;
  const std::uint32_t g = ((packed >> 8) & 0xFFu) >> kCellShift;
  const std::uint32_t b = ((packed >> 16) & 0xFFu) >> kCellShift;
  return (b << (2 * kBits)) | (g << kBits) | r;
}

// Table slot of a packed colour: 16 x 16 x 16 tiles of 8 KiB, so that the similar colours of
// neighbouring cells share memory pages.
constexpr std::uint32_t table_slot(std::uint32_t packed) {
  const std::uint32_t r = packed & 0xFFu;
  const std::uint32_t g = (packed >> 8) & 0xFFu;
  const std::uint32_t b = (packed >> 16) & 0xFFu;
  const std::uint32_t tile = ((b >> 4) << 8) | ((g >> 4) << 4) | (r >> 4);
  return (tile << 12) | ((b & 15u) << 8) | ((g & 15u) << 4) | (r & 15u);
}

template <class Slot>
Slot load_slot(void* table, std::uint32_t packed) {
  return std::atomic_ref<Slot>(static_cast<Slot*>(table)[table_slot(packed)]).load(std::memory_order_relaxed);
}

// The best entry so far, by palette position. Entries are visited out of palette order, so a tie
// goes to the lower position explicitly, as the plain search's in-order walk gives it; a NaN
// distance fails both comparisons and never wins.
struct Best {
  float distance = std::numeric_limits<float>::infinity();
  std::uint32_t position = 0;

  void consider(float d, std::uint32_t at) {
    if (d < distance || (d == distance && at < position)) {
      distance = d;
      position = at;
    }
  }
};


// Raises each candidate's bound to its estimate's lower bound and returns the least of `limit`
// and their upper bounds. The candidates are gathered into columns a vector block at a time, the
// last block padded with its first; a short block takes the half-width vectors.
float estimate_candidates(const MetricColor& sample, const Ciede2000Columns& at, Candidate* candidates,
                          std::size_t count, float limit) {
  const float* const rotation = ciede2000_rotation_nodes();
  for (std::size_t first = 0; first < count; first += kEstimateLanes) {
    const std::size_t lanes = std::min(kEstimateLanes, count - first);
    float l[kEstimateLanes];
    float a[kEstimateLanes];
    float b[kEstimateLanes];
    float c[kEstimateLanes];
    float lower[kEstimateLanes];
    float upper[kEstimateLanes];
    for (std::size_t j = 0; j < kEstimateLanes; ++j) {
      const std::size_t s = candidates[first + (j < lanes ? j : 0)].second;
      l[j] = at.l[s];
      a[j] = at.a[s];
      b[j] = at.b[s];
      c[j] = at.c[s];
    }
    if (lanes <= kShortEstimateLanes) {
      estimate_short_ranges(sample, l, a, b, c, rotation, lower, upper);
    } else {
      estimate_ranges(sample, l, a, b, c, rotation, lower, upper);
    }
    for (std::size_t j = 0; j < lanes; ++j) {
      Candidate& candidate = candidates[first + j];
      candidate.first = std::max(candidate.first, lower[j]);
      limit = std::min(limit, upper[j]);
    }
  }
  return limit;
}

// The position of the nearest of `count` candidates, whose bounds are their lower bounds and of
// which the nearest is at or under `limit`. Whenever only one entry is left at or under the limit
// it is the nearest, with no tie; otherwise the exact distances settle it, in rising order of
// bound.
std::size_t nearest_candidate(const MetricColor& sample, const Ciede2000Columns& at, Candidate* candidates,
                              std::size_t count, float limit) {
  count = static_cast<std::size_t>(
      std::remove_if(candidates, candidates + count, [&](const Candidate& c) { return c.first > limit; }) -
      candidates);
  if (count == 1) {
    return at.positions[candidates[0].second];
  }
  std::sort(candidates, candidates + count);
  Best best;
  for (const Candidate& c : std::span(candidates, count)) {
    if (c.first > best.distance) {
      break;
    }
    const std::size_t s = c.second;
    best.consider(metric_distance<ColorMetric::Ciede2000>(sample, at.l[s], at.a[s], at.b[s], at.c[s]),
                  at.positions[s]);
  }
  return best.position;
}

}  // namespace

NearestPaletteLookup::NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric)
    : metric_(metric), palette_size_(palette.size()) {
  // An entry whose coordinates repeat an earlier entry's always ties with it and loses, so only
  // the first of each is searched (the 256-colour palette repeats black and white); then the
  // table needs one byte per colour for up to 255 distinct entries.
  std::vector<MetricColor> all;
  all.reserve(palette.size());
  for (const PaletteEntry& e : palette) {
    all.push_back(make_metric_color(metric, pack_rgb(e.r, e.g, e.b)));
  }
  const auto key = [&](std::uint32_t i) {
    const MetricColor& c = all[i];
    return std::array<std::uint32_t, 4>{std::bit_cast<std::uint32_t>(c.x), std::bit_cast<std::uint32_t>(c.y),
                                        std::bit_cast<std::uint32_t>(c.z), std::bit_cast<std::uint32_t>(c.w)};
  };
  std::vector<std::uint32_t> by_colour(all.size());
  std::iota(by_colour.begin(), by_colour.end(), 0u);
  std::stable_sort(by_colour.begin(), by_colour.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  std::vector<bool> repeat(all.size(), false);
  for (std::size_t i = 1; i < by_colour.size(); ++i) {
    repeat[by_colour[i]] = key(by_colour[i]) == key(by_colour[i - 1]);
  }
  std::vector<MetricColor> colors;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!repeat[i]) {
      colors.push_back(all[i]);
      indices_.push_back(palette[i].index);
    }
  }
  const std::size_t count = colors.size();
  const bool axis_is_y = dispatch_metric(metric, [](auto m) { return metric_axis_is_y<decltype(m)::value>(); });
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return axis_is_y ? colors[a].y < colors[b].y : colors[a].x < colors[b].x;
  });

  static_assert(kNoHint == kPadding, "padding lanes carry no position");
  const std::size_t padded = (count + kEstimateLanes - 1) / kEstimateLanes * kEstimateLanes;
  sorted_at_.resize(count);
  for (auto* column : {&xs_, &ys_, &zs_, &ws_}) {
    column->reserve(padded);
  }
  positions_.reserve(padded);
  for (std::size_t i = 0; i < count; ++i) {
    const MetricColor& c = colors[order[i]];
    xs_.push_back(c.x);
    ys_.push_back(c.y);
    zs_.push_back(c.z);
    ws_.push_back(c.w);
    positions_.push_back(order[i]);
    sorted_at_[order[i]] = static_cast<std::uint32_t>(i);
  }
  if (metric == ColorMetric::Ciede2000) {
    for (const float l : xs_) {
      inverse_sls_.push_back(ciede2000_inverse_sl(l));
    }
    for (const float c : ws_) {
      const Ciede2000ChromaCaps caps = ciede2000_chroma_caps(c);
      rt_shares_.push_back(caps.rt_share);
      inverse_scs_sq_.push_back(caps.inverse_sc_sq);
    }
    std::size_t place = 0;
    for (std::size_t k = 0; k < kLightnessSteps; ++k) {
      while (place < count && xs_[place] < static_cast<float>(k)) {
        ++place;
      }
      lightness_starts_.push_back(static_cast<std::uint32_t>(place));
    }
  }
  // Padding lanes repeat the last entry with no position: they tie with it at best and lose the tie.
  for (auto* column : {&xs_, &ys_, &zs_, &ws_, &inverse_sls_, &rt_shares_, &inverse_scs_sq_}) {
    column->resize(padded, column->empty() ? 0.0f : column->back());
  }
  positions_.resize(padded, kNoHint);
  wants_hint_ = !(metric == ColorMetric::Ciede2000 && padded <= kWholePaletteEntries);

  if (count != 0 && count < std::numeric_limits<std::uint16_t>::max()) {
    wide_table_ = count > std::numeric_limits<std::uint8_t>::max();
    // calloc of this size maps fresh zero pages: nothing is touched until a colour lands there.
    table_.reset(std::calloc(kColorCount, wide_table_ ? sizeof(std::uint16_t) : sizeof(std::uint8_t)));
  }
  // Cell lists hold one byte per place, which the one-byte table's palettes always fit.
  if (metric == ColorMetric::Ciede2000 && wants_hint_ && table_ && !wide_table_) {
    cells_.reset(std::calloc(kCellCount, sizeof(CellList)));
  }
}

NearestPaletteLookup::~NearestPaletteLookup() = default;
NearestPaletteLookup::NearestPaletteLookup(NearestPaletteLookup&&) noexcept = default;
NearestPaletteLookup& NearestPaletteLookup::operator=(NearestPaletteLookup&&) noexcept = default;

std::pair<std::size_t, std::size_t> NearestPaletteLookup::window(bool axis_is_y, float from, float to) const {
  const std::vector<float>& axis = axis_is_y ? ys_ : xs_;
  const auto first = axis.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(indices_.size());
  return {static_cast<std::size_t>(std::lower_bound(first, last, from) - first),
          static_cast<std::size_t>(std::upper_bound(first, last, to) - first)};
}

std::pair<std::size_t, std::size_t> NearestPaletteLookup::lightness_window(float from, float to) const {
  // Whole steps of L* around [from, to] are looked up rather than searched for. Below 1 (L* of
  // black may round a hair under 0), beyond the steps, or for NaN, the exact search.
  constexpr float kLast = static_cast<float>(kLightnessSteps - 1);
  if (from >= 1.0f && from <= to && to < kLast) {
    return {lightness_starts_[static_cast<std::size_t>(from)],
            lightness_starts_[static_cast<std::size_t>(to) + 1]};
  }
  return window(false, from, to);
}

template <ColorMetric M>
std::size_t NearestPaletteLookup::search_window(const MetricColor& sample, std::uint32_t hint) const {
  Best best;
  if (hint != kNoHint) {
    const std::size_t s = sorted_at_[hint];
    best.consider(metric_distance<M>(sample, xs_[s], ys_[s], zs_[s], ws_[s]), hint);
  }
  // Only entries whose axis coordinate lies within reach of the sample's can match the best so far.
  constexpr bool kAxisIsY = metric_axis_is_y<M>();
  const float centre = kAxisIsY ? sample.y : sample.x;
  const float reach = axis_reach<M>(best.distance);
  const auto [low, high] = window(kAxisIsY, centre - reach, centre + reach);
  for (std::size_t base = low / kLanes * kLanes; base < high; base += kLanes) {
    float d[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      d[j] = metric_distance<M>(sample, xs_[base + j], ys_[base + j], zs_[base + j], ws_[base + j]);
    }
    // Most blocks hold nothing as near as the best so far; one vector compare tells.
    int near = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
      near |= d[j] <= best.distance ? 1 : 0;
    }
    if (near != 0) {
      for (std::size_t j = 0; j < kLanes; ++j) {
        best.consider(d[j], positions_[base + j]);
      }
    }
  }
  return best.position;
}

Ciede2000Columns NearestPaletteLookup::ciede2000_columns() const {
  return Ciede2000Columns{xs_.data(),          ys_.data(),       zs_.data(),
                          ws_.data(),          inverse_sls_.data(), rt_shares_.data(),
                          inverse_scs_sq_.data(), positions_.data()};
}

std::size_t NearestPaletteLookup::search_ciede2000(const MetricColor& sample, std::uint32_t hint) const {
  // The formula costs far more than its estimates, so it is left for last: `limit` is the least
  // upper bound seen, which the nearest entry's distance cannot exceed, and an entry whose lower
  // bound lies above it cannot be the nearest. Whenever only one entry is left at or under the
  // limit it is the nearest, with no tie.
  const auto entry = [&](std::size_t s) { return MetricColor{xs_[s], ys_[s], zs_[s], ws_[s]}; };
  const Ciede2000Columns columns = ciede2000_columns();
  // Room for every entry, kept per thread between searches.
  thread_local std::vector<Candidate> buffer;
  if (buffer.size() < xs_.size()) {
    buffer.resize(xs_.size());
  }
  Candidate* const candidates = buffer.data();
  std::size_t count = 0;
  float limit = std::numeric_limits<float>::infinity();
  const float* const rotation = ciede2000_rotation_nodes();
  if (xs_.size() <= kWholePaletteEntries) {
    // A small palette: estimates of every entry straight from the columns. Mostly one entry's
    // lower bound is at or under the least upper bound, and that settles it without the list.
    float lows[kWholePaletteEntries];
    float highs[kWholePaletteEntries];
    const std::size_t n = xs_.size();
    for (std::size_t base = 0; base < n; base += kEstimateLanes) {
      estimate_ranges(sample, columns.l + base, columns.a + base, columns.b + base, columns.c + base, rotation,
                      lows + base, highs + base);
    }
    for (std::size_t j = 0; j < n; ++j) {
      const bool padding = columns.positions[j] == kPadding;
      lows[j] = padding ? std::numeric_limits<float>::infinity() : lows[j];
      highs[j] = padding ? std::numeric_limits<float>::infinity() : highs[j];
      limit = std::min(limit, highs[j]);
    }
    std::size_t last = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (!(lows[j] > limit)) {
        candidates[count++] = Candidate{lows[j], static_cast<std::uint32_t>(j)};
        last = j;
      }
    }
    if (count == 1) {
      return positions_[last];
    }
  } else {
    // Without a neighbour's answer, the nearest entry in plain L*a*b* is a good first guess: an
    // unbounded start would leave every entry to the estimates.
    const std::size_t guess =
        hint != kNoHint ? sorted_at_[hint] : nearest_by_lab(sample, columns, 0, indices_.size());
    limit = ciede2000_estimate_range(sample, entry(guess)).upper;
    if (!(limit < std::numeric_limits<float>::infinity())) {
      limit = ciede2000_sq_upper_bound(sample, entry(guess));
    }
    // The lightness term alone exceeds the limit beyond axis_reach, which takes SL at its largest
    // (L' = 0 or 100). SL grows with the distance of the mean lightness from 50, so over the
    // lightness a window side can reach its largest SL is at one end, usually far smaller.
    const float sample_sl = ciede2000_sl(sample.x);
    const float full = axis_reach<ColorMetric::Ciede2000>(limit);
    float down = full;
    float up = full;
    if (full < std::numeric_limits<float>::infinity()) {
      const auto reach_towards = [&](float far_lightness) {
        const float sl = std::max(sample_sl, ciede2000_sl((sample.x + far_lightness) / 2.0f));
        return ciede2000_reach_within_sl(full, sl);
      };
      down = reach_towards(sample.x - full);
      up = reach_towards(sample.x + full);
    }
    const auto [low, high] = lightness_window(sample.x - down, sample.x + up);
    const std::size_t first_block = low / kLanes * kLanes;
    const std::size_t last_block = std::max(high, first_block);
    count = coarse_survivors(sample, 1.0f / sample_sl, ciede2000_chroma_caps(sample.w), columns, first_block,
                             last_block, limit, candidates);
    if (count > 1) {
      limit = estimate_candidates(sample, columns, candidates, count, limit);
    }
  }
  return nearest_candidate(sample, columns, candidates, count, limit);
}

std::size_t NearestPaletteLookup::search(std::uint32_t packed, std::uint32_t hint) const {
  return dispatch_metric(metric_, [&](auto m) -> std::size_t {
    constexpr ColorMetric kMetric = decltype(m)::value;
    const MetricColor sample = make_metric_color(kMetric, packed);
    if constexpr (kMetric == ColorMetric::Ciede2000) {
      return search_ciede2000(sample, hint);
    } else {
      return search_window<kMetric>(sample, hint);
    }
  });
}

template <class Slot>
std::uint32_t NearestPaletteLookup::neighbour_hint(std::uint32_t packed) const {
  // The colours one step away in each channel; on an image most misses have a known neighbour.
  for (const std::uint32_t shift : {8u, 0u, 16u}) {
    const std::uint32_t channel = (packed >> shift) & 0xFFu;
    const std::uint32_t step = 1u << shift;
    if (channel > 0) {
      if (const Slot known = load_slot<Slot>(table_.get(), packed - step); known != 0) {
        return known - 1u;
      }
    }
    if (channel < 255) {
      if (const Slot known = load_slot<Slot>(table_.get(), packed + step); known != 0) {
        return known - 1u;
      }
    }
  }
  return kNoHint;
}

NearestPaletteLookup::CellList NearestPaletteLookup::compute_cell_list(std::uint32_t packed) const {
  constexpr std::uint32_t kCellMask = 0xFFu & ~(kCellSide - 1);
  const LabBox box = lab_box_of_rgb_box(packed & (kCellMask * 0x010101u), kCellSide);
  const Ciede2000Columns columns = ciede2000_columns();
  const auto bounds = [&](std::size_t s, Ciede2000HueWeights hue) {
    return ciede2000_sq_box_range(box, xs_[s], ys_[s], zs_[s], ws_[s], hue);
  };
  const Ciede2000HueFrame frame = ciede2000_hue_frame(box);
  const auto hue_of = [&](std::size_t s) { return ciede2000_box_hue_weights(box, frame, ys_[s], zs_[s], ws_[s]); };
  // A first limit from the entry nearest the box's centre in plain L*a*b* among those of
  // similar lightness (or all), which bounds how far in lightness an entry can lie and still be
  // left (as in the per-colour search).
  const MetricColor centre{(box.l_lo + box.l_hi) / 2.0f, (box.a_lo + box.a_hi) / 2.0f,
                           (box.b_lo + box.b_hi) / 2.0f, 0.0f};
  auto [near_first, near_last] = lightness_window(centre.x - kGuessLightness, centre.x + kGuessLightness);
  if (near_first == near_last) {
    near_first = 0;
    near_last = indices_.size();
  }
  const std::size_t guess = nearest_by_lab(centre, columns, near_first / kLanes * kLanes, near_last);
  float limit = std::min(bounds(guess, {}).upper, bounds(guess, hue_of(guess)).upper);
  // The lightness term alone exceeds the limit beyond axis_reach, which takes SL at its largest;
  // the box bounds take SL at the largest over the possible mean lightness, which on either
  // side is largest at an end of that side's range, usually far smaller.
  const float full = axis_reach<ColorMetric::Ciede2000>(limit);
  const auto reach_beyond = [&](float near_end, float far_end) {
    const float sl = std::max(ciede2000_sl((near_end + far_end) / 2.0f),
                              ciede2000_sl((box.l_lo + box.l_hi) / 2.0f));
    return ciede2000_reach_within_sl(full, sl);
  };
  const float down = full < std::numeric_limits<float>::infinity() ? reach_beyond(box.l_lo, box.l_lo - full) : full;
  const float up = full < std::numeric_limits<float>::infinity() ? reach_beyond(box.l_hi, box.l_hi + full) : full;
  const auto [low, high] = lightness_window(box.l_lo - down, box.l_hi + up);
  const std::size_t first = low / kEstimateLanes * kEstimateLanes;
  const std::size_t last = std::max(first, (high + kEstimateLanes - 1) / kEstimateLanes * kEstimateLanes);
  // Bounds with any hues over the window; distinct entries are at most 255, padded to 256.
  float lower[256];
  float upper[256];
  box_ranges(box, columns, first, last, lower, upper);
  // Padding lanes repeat the last entry's bounds, so they never lower the limit below an entry's.
  for (std::size_t s = first; s < last; ++s) {
    limit = std::min(limit, upper[s]);
  }
  // The entries left are bounded again with what their hues allow; the least upper bound can only
  // come from them, since every other entry's lower bound is above the limit.
  Candidate left[256];
  std::size_t count = 0;
  for (std::size_t s = first; s < std::min(last, indices_.size()); ++s) {
    if (!(lower[s] > limit)) {
      left[count++] = Candidate{lower[s], static_cast<std::uint32_t>(s)};
    }
  }
  if (count == 1) {
    return CellList{{1u | (std::uint64_t{left[0].second} << 8), 0}};
  }
  HueBoundedEntries entries;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t s = left[k].second;
    const Ciede2000HueWeights hue = hue_of(s);
    entries.l[k] = xs_[s];
    entries.a[k] = ys_[s];
    entries.b[k] = zs_[s];
    entries.c[k] = ws_[s];
    entries.t_lo[k] = hue.t_lo;
    entries.t_hi[k] = hue.t_hi;
    entries.rotation[k] = hue.rotation;
    entries.half_sin_lo[k] = hue.half_sin_lo;
    entries.half_sin_hi[k] = hue.half_sin_hi;
    entries.turn[k] = hue.turn;
  }
  // Whole vector blocks, the spare lanes repeating the first entry.
  const std::size_t blocks = (count + kLanes - 1) / kLanes * kLanes;
  for (std::size_t k = count; k < blocks; ++k) {
    for (const auto column : kHueBoundedColumns) {
      (entries.*column)[k] = (entries.*column)[0];
    }
  }
  float hue_lower[256];
  float hue_upper[256];
  box_ranges_by_hue(box, entries, blocks, hue_lower, hue_upper);
  for (std::size_t k = 0; k < count; ++k) {
    limit = std::min(limit, hue_upper[k]);
    left[k].first = std::max(left[k].first, hue_lower[k]);
  }
  CellList list;
  std::size_t places = 0;
  for (const Candidate& c : std::span(left, count)) {
    if (!(c.first > limit)) {
      if (places == kCellPlaces) {
        return CellList{{kLongCell, 0}};
      }
      ++places;
      list.words[places / 8] |= static_cast<std::uint64_t>(c.second) << (8 * (places % 8));
    }
  }
  if (places == 0) {
    // Only through rounding or a bound that is not a number: such a cell is searched per colour.
    return CellList{{kLongCell, 0}};
  }
  list.words[0] |= places;
  return list;
}

NearestPaletteLookup::CellList NearestPaletteLookup::known_cell_list(std::uint32_t packed) const {
  // The second word is written first and the first released after it, so that a thread that
  // sees the first sees the second too.
  CellList* const cell = static_cast<CellList*>(cells_.get()) + cell_of(packed);
  CellList list;
  list.words[0] = std::atomic_ref<std::uint64_t>(cell->words[0]).load(std::memory_order_acquire);
  if (list.count() != 0 && list.count() != kSeenCell) {
    list.words[1] = std::atomic_ref<std::uint64_t>(cell->words[1]).load(std::memory_order_relaxed);
  }
  return list;
}

bool NearestPaletteLookup::listed_neighbour_cell(std::uint32_t packed) const {
  // The cells one step away along each channel.
  for (const std::uint32_t shift : {8u, 0u, 16u}) {
    const std::uint32_t channel = (packed >> shift) & 0xFFu;
    const std::uint32_t step = kCellSide << shift;
    for (const bool down : {true, false}) {
      if (down ? channel >= kCellSide : channel < 256 - kCellSide) {
        const std::uint64_t count = known_cell_list(down ? packed - step : packed + step).count();
        if (count != 0 && count != kSeenCell) {
          return true;
        }
      }
    }
  }
  return false;
}

void NearestPaletteLookup::store_cell_list(std::uint32_t packed, const CellList& list) const {
  // As with the colour table, every thread computes the same list for a cell; the seen mark
  // only ever replaces an unknown cell.
  CellList* const cell = static_cast<CellList*>(cells_.get()) + cell_of(packed);
  std::atomic_ref<std::uint64_t> head(cell->words[0]);
  if (list.count() == kSeenCell) {
    std::uint64_t unknown = 0;
    head.compare_exchange_strong(unknown, kSeenCell, std::memory_order_relaxed);
    return;
  }
  std::atomic_ref<std::uint64_t>(cell->words[1]).store(list.words[1], std::memory_order_relaxed);
  head.store(list.words[0], std::memory_order_release);
}

std::size_t NearestPaletteLookup::search_cell(std::uint32_t packed, const CellList& list) const {
  const std::size_t count = list.count();
  if (count == 1) {
    return positions_[list.place(0)];
  }
  const MetricColor sample = make_metric_color(ColorMetric::Ciede2000, packed);
  Candidate candidates[kCellPlaces];
  for (std::size_t j = 0; j < count; ++j) {
    candidates[j] = Candidate{-std::numeric_limits<float>::infinity(), list.place(j)};
  }
  const Ciede2000Columns columns = ciede2000_columns();
  const float limit = estimate_candidates(sample, columns, candidates, count, std::numeric_limits<float>::infinity());
  return nearest_candidate(sample, columns, candidates, count, limit);
}

template <class Slot>
std::size_t NearestPaletteLookup::settle(std::uint32_t packed) const {
  if (!cells_) {
    return search(packed, wants_hint_ ? neighbour_hint<Slot>(packed) : kNoHint);
  }
  // A cell's list costs several searches and pays for itself over the many misses the cells of
  // a smooth image take. The first miss of a cell with no known neighbouring colour or listed
  // neighbouring cell may be a scattered colour, which would pay for a list it alone uses: it
  // only marks the cell as seen, and the cell's list waits for a second miss there or a miss
  // next to a known colour.
  CellList list = known_cell_list(packed);
  std::uint32_t hint = kNoHint;
  if (list.count() == 0 || list.count() == kSeenCell) {
    hint = neighbour_hint<Slot>(packed);
    if (hint == kNoHint && list.count() == 0 && !listed_neighbour_cell(packed)) {
      store_cell_list(packed, CellList{{kSeenCell, 0}});
      return search(packed, kNoHint);
    }
    list = compute_cell_list(packed);
    store_cell_list(packed, list);
  }
  if (list.count() != kLongCell) {
    return search_cell(packed, list);
  }
  return search(packed, hint != kNoHint ? hint : neighbour_hint<Slot>(packed));
}

template <class Slot>
std::size_t NearestPaletteLookup::known_position(std::uint32_t packed) const {
  // Any thread that fills a slot writes the one value every thread would compute, so relaxed
  // atomic access is all the sharing needs.
  std::atomic_ref<Slot> slot(static_cast<Slot*>(table_.get())[table_slot(packed)]);
  Slot known = slot.load(std::memory_order_relaxed);
  if (known == 0) {
    known = static_cast<Slot>(settle<Slot>(packed) + 1);
    slot.store(known, std::memory_order_relaxed);
  }
  return static_cast<std::size_t>(known) - 1;
}

std::uint64_t NearestPaletteLookup::nearest_packed(std::uint32_t packed) const {
  if (indices_.empty()) {
    return 0;
  }
  packed &= 0x00FFFFFFu;
  if (!table_) {
    return indices_[search(packed, kNoHint)];
  }
  return indices_[wide_table_ ? known_position<std::uint16_t>(packed) : known_position<std::uint8_t>(packed)];
}

}  // namespace quib
