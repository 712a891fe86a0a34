#include "quibcore/color/nearest_palette_lookup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace quib {
namespace {

constexpr std::size_t kColorCount = std::size_t{1} << 24;
// Distances are computed this many entries at a time: a fixed count the compiler turns into
// vector instructions. Lane results are the same as one at a time (no contraction, IEEE lanes).
constexpr std::size_t kLanes = 8;

// Table slot of a packed colour: 16 x 16 x 16 tiles of 8 KiB, so that the similar colours of
// neighbouring cells share memory pages.
constexpr std::uint32_t table_slot(std::uint32_t packed) {
  const std::uint32_t r = packed & 0xFFu;
  const std::uint32_t g = (packed >> 8) & 0xFFu;
  const std::uint32_t b = (packed >> 16) & 0xFFu;
  const std::uint32_t tile = ((b >> 4) << 8) | ((g >> 4) << 4) | (r >> 4);
  return (tile << 12) | ((b & 15u) << 8) | ((g & 15u) << 4) | (r & 15u);
}

// CIEDE2000's lightness weight SL peaks at the ends of the lightness range (1.747 at 0 and 100);
// 1.77 leaves room for lightness a hair outside [0, 100].
constexpr float kCiede2000MaxSl = 1.77f;
// A float margin far above the few ulps by which the computed distance can fall below the bound.
constexpr float kCiede2000Margin = 0.999f;

// Lower bound from the lightness difference alone; grows as the lightness values move apart.
float ciede2000_lightness_bound(const MetricColor& p, const MetricColor& q) {
  const float dl = (q.x - p.x) / kCiede2000MaxSl;
  return dl * dl * kCiede2000Margin;
}

// The lightness term (dL' / SL)^2 of the pair, computed as the full formula computes it.
float ciede2000_lightness_term(const MetricColor& p, const MetricColor& q) {
  const float tl = (q.x - p.x) / ciede2000_sl((p.x + q.x) / 2.0f);
  return tl * tl;
}

// The share of the chroma and hue terms that the rotation term cannot take back: at least
// 1 - |RT| / 2, with |RT| <= sin(60 deg) * RC and RC rising with the mean chroma C' (given as C'^7).
float ciede2000_rotation_kept(float chroma7) {
  const float rc = 2.0f * std::sqrt(chroma7 / (chroma7 + 6.0e9f));  // 25^7 rounded down: RC rounds up
  return 1.0f - 0.867f * rc / 2.0f;
}

// A second, per-entry bound for CIEDE2000, whose full formula costs far more than the others.
// The chroma and hue terms sum to at least (da^2 + db^2) / SC^2 (C' >= C stretches only a, and
// SH <= SC since T < 1.93), with SC <= 1 + 0.0675 * mean chroma because C' <= 1.5 C.
float ciede2000_lower_bound(const MetricColor& p, const MetricColor& q) {
  const float c_mean = (p.w + q.w) / 2.0f;
  const float c_max = 1.5f * c_mean;
  const float c_max7 = c_max * c_max * c_max * c_max * c_max * c_max * c_max;
  const float da = q.y - p.y;
  const float db = q.z - p.z;
  const float sc = 1.0f + 0.0675f * c_mean;
  return (ciede2000_lightness_term(p, q) + ciede2000_rotation_kept(c_max7) * (da * da + db * db) / (sc * sc)) *
         kCiede2000Margin;
}

// A tighter bound at about a third of the cost of the formula: with G known, the chroma term is
// exact and the hue term is at least the rest of the a'b' chord over the largest SH.
float ciede2000_chord_bound(const MetricColor& p, const MetricColor& q) {
  const float c_mean = (p.w + q.w) / 2.0f;
  const float c_mean7 = std::pow(c_mean, 7.0f);
  const float g = 0.5f * (1.0f - std::sqrt(c_mean7 / (c_mean7 + 6103515625.0f)));
  const float a1p = (1.0f + g) * p.y;
  const float a2p = (1.0f + g) * q.y;
  const float c1p = std::sqrt(a1p * a1p + p.z * p.z);
  const float c2p = std::sqrt(a2p * a2p + q.z * q.z);
  const float cp_mean = (c1p + c2p) / 2.0f;
  const float dcp = c2p - c1p;
  const float da = a2p - a1p;
  const float db = q.z - p.z;
  const float hue_sq = std::max(da * da + db * db - dcp * dcp, 0.0f);
  const float sc = 1.0f + 0.045f * cp_mean;
  const float sh_max = 1.0f + 0.015f * 1.93f * cp_mean;
  const float chroma_hue = dcp * dcp / (sc * sc) + hue_sq / (sh_max * sh_max);
  return (ciede2000_lightness_term(p, q) + ciede2000_rotation_kept(std::pow(cp_mean, 7.0f)) * chroma_hue) *
         kCiede2000Margin;
}

}  // namespace

NearestPaletteLookup::NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric)
    : metric_(metric) {
  const std::size_t padded = (palette.size() + kLanes - 1) / kLanes * kLanes;
  indices_.reserve(palette.size());
  for (auto* column : {&xs_, &ys_, &zs_, &ws_}) {
    column->reserve(padded);
  }
  for (const PaletteEntry& e : palette) {
    const MetricColor c = make_metric_color(metric, pack_rgb(e.r, e.g, e.b));
    indices_.push_back(e.index);
    xs_.push_back(c.x);
    ys_.push_back(c.y);
    zs_.push_back(c.z);
    ws_.push_back(c.w);
  }
  // Padding lanes repeat the last entry; their distances are never read.
  for (auto* column : {&xs_, &ys_, &zs_, &ws_}) {
    column->resize(padded, column->empty() ? 0.0f : column->back());
  }
  if (metric == ColorMetric::Ciede2000) {
    by_lightness_.resize(palette.size());
    for (std::uint32_t i = 0; i < by_lightness_.size(); ++i) {
      by_lightness_[i] = i;
    }
    std::stable_sort(by_lightness_.begin(), by_lightness_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return xs_[a] < xs_[b]; });
  }
  if (!palette.empty() && palette.size() < std::numeric_limits<std::uint16_t>::max()) {
    wide_table_ = palette.size() > std::numeric_limits<std::uint8_t>::max();
    // calloc of this size maps fresh zero pages: nothing is touched until a colour lands there.
    table_.reset(std::calloc(kColorCount, wide_table_ ? sizeof(std::uint16_t) : sizeof(std::uint8_t)));
  }
}

NearestPaletteLookup::~NearestPaletteLookup() = default;
NearestPaletteLookup::NearestPaletteLookup(NearestPaletteLookup&&) noexcept = default;
NearestPaletteLookup& NearestPaletteLookup::operator=(NearestPaletteLookup&&) noexcept = default;

MetricColor NearestPaletteLookup::entry(std::size_t position) const {
  return MetricColor{xs_[position], ys_[position], zs_[position], ws_[position]};
}

template <ColorMetric M>
std::size_t NearestPaletteLookup::search_all(const MetricColor& sample) const {
  // In palette order with a strict comparison: the earliest of equal entries wins and a NaN
  // distance never does, exactly as in the plain search.
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  const std::size_t count = indices_.size();
  for (std::size_t base = 0; base < count; base += kLanes) {
    float d[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      d[j] = metric_distance<M>(sample, xs_[base + j], ys_[base + j], zs_[base + j], ws_[base + j]);
    }
    // Most blocks hold nothing nearer than the best so far; one vector compare tells.
    int nearer = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
      nearer |= d[j] < best_distance ? 1 : 0;
    }
    if (nearer == 0) {
      continue;
    }
    const std::size_t lanes = std::min(kLanes, count - base);
    for (std::size_t j = 0; j < lanes; ++j) {
      if (d[j] < best_distance) {
        best_distance = d[j];
        best = base + j;
      }
    }
  }
  return best;
}

std::size_t NearestPaletteLookup::search_ciede2000(const MetricColor& sample) const {
  // Entries are visited out of palette order, so a tie goes to the lower position explicitly;
  // a NaN distance fails both comparisons and never wins.
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  const auto consider = [&](std::size_t position) {
    const MetricColor e = entry(position);
    const float d = metric_distance<ColorMetric::Ciede2000>(sample, e);
    if (d < best_distance || (d == best_distance && position < best)) {
      best_distance = d;
      best = position;
    }
  };
  // Start from the nearest entry by plain Lab distance: it is usually the answer or close to it,
  // and a small best distance early lets the bounds skip most of the full evaluations.
  const std::size_t seed = search_all<ColorMetric::Cie76>(sample);
  consider(seed);
  // Then walk outwards in lightness, where the lightness bound ends each direction.
  const auto visit = [&](std::uint32_t position) {
    const MetricColor e = entry(position);
    if (ciede2000_lightness_bound(sample, e) > best_distance) {
      return false;
    }
    if (position != seed && ciede2000_lower_bound(sample, e) <= best_distance &&
        ciede2000_chord_bound(sample, e) <= best_distance) {
      consider(position);
    }
    return true;
  };
  const auto split = std::lower_bound(by_lightness_.begin(), by_lightness_.end(), sample.x,
                                      [&](std::uint32_t position, float l) { return xs_[position] < l; });
  auto up = split;
  auto down = split;
  bool up_open = up != by_lightness_.end();
  bool down_open = down != by_lightness_.begin();
  while (up_open || down_open) {
    if (up_open) {
      up_open = visit(*up) && ++up != by_lightness_.end();
    }
    if (down_open) {
      down_open = visit(*(down - 1)) && --down != by_lightness_.begin();
    }
  }
  return best;
}

std::size_t NearestPaletteLookup::search(std::uint32_t packed) const {
  return dispatch_metric(metric_, [&](auto m) -> std::size_t {
    constexpr ColorMetric kMetric = decltype(m)::value;
    const MetricColor sample = make_metric_color(kMetric, packed);
    if constexpr (kMetric == ColorMetric::Ciede2000) {
      return search_ciede2000(sample);
    } else {
      return search_all<kMetric>(sample);
    }
  });
}

template <class Slot>
std::size_t NearestPaletteLookup::known_position(std::uint32_t packed) const {
  // Any thread that fills a slot writes the one value every thread would compute, so relaxed
  // atomic access is all the sharing needs.
  std::atomic_ref<Slot> slot(static_cast<Slot*>(table_.get())[table_slot(packed)]);
  Slot known = slot.load(std::memory_order_relaxed);
  if (known == 0) {
    known = static_cast<Slot>(search(packed) + 1);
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
    return indices_[search(packed)];
  }
  return indices_[wide_table_ ? known_position<std::uint16_t>(packed) : known_position<std::uint8_t>(packed)];
}

}  // namespace quib
