#include "quibcore/color/nearest_palette_lookup.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace quib {
namespace {

constexpr std::size_t kColorCount = std::size_t{1} << 24;

// Table slot of a packed colour: 16 x 16 x 16 tiles of 8 KiB, so that the similar colours of
// neighbouring cells share memory pages.
constexpr std::uint32_t table_slot(std::uint32_t packed) {
  const std::uint32_t r = packed & 0xFFu;
  const std::uint32_t g = (packed >> 8) & 0xFFu;
  const std::uint32_t b = (packed >> 16) & 0xFFu;
  const std::uint32_t tile = ((b >> 4) << 8) | ((g >> 4) << 4) | (r >> 4);
  return (tile << 12) | ((b & 15u) << 8) | ((g & 15u) << 4) | (r & 15u);
}

// The coordinate the palette is sorted by for a metric, and a lower bound of the metric's distance
// from the difference in that coordinate alone. The bound must never exceed the distance as
// computed in floats, and must grow as the coordinates move apart, so that the search can stop
// once it passes the best distance found.
template <ColorMetric M>
float sort_key(const MetricColor& c) {
  if constexpr (M == ColorMetric::Cie76 || M == ColorMetric::Cie94 || M == ColorMetric::Ciede2000) {
    return c.lab.l;
  } else if constexpr (M == ColorMetric::Oklab) {
    return c.oklab.l;
  } else if constexpr (M == ColorMetric::YCbCr) {
    return c.ycbcr.y;
  } else if constexpr (M == ColorMetric::Luma) {
    return c.luma;
  } else {
    return static_cast<float>(c.g);
  }
}

// CIEDE2000's lightness weight SL peaks at the ends of the lightness range (1.747 at 0 and 100);
// 1.77 leaves room for lightness a hair outside [0, 100].
constexpr float kCiede2000MaxSl = 1.77f;
// A float margin far above the few ulps by which the computed distance can fall below the bound.
constexpr float kCiede2000Margin = 0.999f;

template <ColorMetric M>
float key_bound(const MetricColor& p, const MetricColor& q) {
  if constexpr (M == ColorMetric::Rgb) {
    const int dg = p.g - q.g;
    return static_cast<float>(dg * dg);
  } else if constexpr (M == ColorMetric::Manhattan) {
    return static_cast<float>(std::abs(p.g - q.g));
  } else if constexpr (M == ColorMetric::Redmean) {
    const float dg = static_cast<float>(p.g - q.g);
    return 4.0f * (dg * dg);
  } else if constexpr (M == ColorMetric::Cie76 || M == ColorMetric::Cie94) {
    const float dl = p.lab.l - q.lab.l;
    return dl * dl;
  } else if constexpr (M == ColorMetric::Ciede2000) {
    const float dl = (q.lab.l - p.lab.l) / kCiede2000MaxSl;
    return dl * dl * kCiede2000Margin;
  } else if constexpr (M == ColorMetric::Oklab) {
    const float dl = p.oklab.l - q.oklab.l;
    return dl * dl;
  } else if constexpr (M == ColorMetric::YCbCr) {
    const float dy = p.ycbcr.y - q.ycbcr.y;
    return 2.0f * (dy * dy);
  } else if constexpr (M == ColorMetric::Luma) {
    const float dl = p.luma - q.luma;
    return dl * dl;
  } else {
    const float dg = static_cast<float>(p.g - q.g);
    return 0.59f * (dg * dg);
  }
}

// A second, per-entry bound for CIEDE2000, whose full formula costs far more than the others.
// The lightness term is computed exactly as the formula does. The chroma and hue terms sum to at
// least (da^2 + db^2) / SC^2 (C' >= C stretches only a, and SH <= SC since T < 1.93), with
// SC <= 1 + 0.0675 * mean chroma because C' <= 1.5 C. The rotation term can take back at most
// |RT| / 2 of them, |RT| <= sin(60 deg) * RC, and RC grows with the mean chroma.
float ciede2000_lower_bound(const MetricColor& p, const MetricColor& q) {
  const float l_mean = (p.lab.l + q.lab.l) / 2.0f;
  const float l50 = l_mean - 50.0f;
  const float l50_sq = l50 * l50;
  const float sl = 1.0f + 0.015f * l50_sq / std::sqrt(20.0f + l50_sq);
  const float tl = (q.lab.l - p.lab.l) / sl;
  const float c_mean = (p.chroma + q.chroma) / 2.0f;
  const float c_max = 1.5f * c_mean;
  const float c_max7 = c_max * c_max * c_max * c_max * c_max * c_max * c_max;
  const float rc_max = 2.0f * std::sqrt(c_max7 / (c_max7 + 6.0e9f));  // 25^7 rounded down: RC bound up
  const float kept = 1.0f - 0.867f * rc_max / 2.0f;
  const float da = q.lab.a - p.lab.a;
  const float db = q.lab.b - p.lab.b;
  const float sc = 1.0f + 0.0675f * c_mean;
  return (tl * tl + kept * (da * da + db * db) / (sc * sc)) * kCiede2000Margin;
}

// A tighter bound at about a third of the cost of the formula: with G known, the chroma term is
// exact and the hue term is at least the rest of the a'b' chord over the largest SH.
float ciede2000_chord_bound(const MetricColor& p, const MetricColor& q) {
  const float l_mean = (p.lab.l + q.lab.l) / 2.0f;
  const float l50 = l_mean - 50.0f;
  const float l50_sq = l50 * l50;
  const float sl = 1.0f + 0.015f * l50_sq / std::sqrt(20.0f + l50_sq);
  const float tl = (q.lab.l - p.lab.l) / sl;
  const float c_mean = (p.chroma + q.chroma) / 2.0f;
  const float c_mean7 = std::pow(c_mean, 7.0f);
  const float g = 0.5f * (1.0f - std::sqrt(c_mean7 / (c_mean7 + 6103515625.0f)));
  const float a1p = (1.0f + g) * p.lab.a;
  const float a2p = (1.0f + g) * q.lab.a;
  const float c1p = std::sqrt(a1p * a1p + p.lab.b * p.lab.b);
  const float c2p = std::sqrt(a2p * a2p + q.lab.b * q.lab.b);
  const float cp_mean = (c1p + c2p) / 2.0f;
  const float cp_mean7 = std::pow(cp_mean, 7.0f);
  const float rc = 2.0f * std::sqrt(cp_mean7 / (cp_mean7 + 6.0e9f));
  const float kept = 1.0f - 0.867f * rc / 2.0f;
  const float dcp = c2p - c1p;
  const float da = a2p - a1p;
  const float db = q.lab.b - p.lab.b;
  const float hue_sq = std::max(da * da + db * db - dcp * dcp, 0.0f);
  const float sc = 1.0f + 0.045f * cp_mean;
  const float sh_max = 1.0f + 0.015f * 1.93f * cp_mean;
  return (tl * tl + kept * (dcp * dcp / (sc * sc) + hue_sq / (sh_max * sh_max))) * kCiede2000Margin;
}

}  // namespace

struct NearestPaletteLookup::SortedEntry {
  float key = 0.0f;
  std::uint32_t position = 0;
  MetricColor color;
};

NearestPaletteLookup::NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric)
    : metric_(metric) {
  indices_.reserve(palette.size());
  sorted_.reserve(palette.size());
  dispatch_metric(metric, [&](auto m) {
    for (const PaletteEntry& e : palette) {
      const MetricColor color = make_metric_color(m.value, pack_rgb(e.r, e.g, e.b));
      sorted_.push_back(SortedEntry{sort_key<decltype(m)::value>(color),
                                    static_cast<std::uint32_t>(indices_.size()), color});
      indices_.push_back(e.index);
    }
  });
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const SortedEntry& a, const SortedEntry& b) { return a.key < b.key; });
  if (!palette.empty() && palette.size() < std::numeric_limits<std::uint16_t>::max()) {
    // calloc of this size maps fresh zero pages: nothing is touched until a colour lands there.
    table_.reset(static_cast<std::uint16_t*>(std::calloc(kColorCount, sizeof(std::uint16_t))));
  }
}

NearestPaletteLookup::~NearestPaletteLookup() = default;
NearestPaletteLookup::NearestPaletteLookup(NearestPaletteLookup&&) noexcept = default;
NearestPaletteLookup& NearestPaletteLookup::operator=(NearestPaletteLookup&&) noexcept = default;

template <ColorMetric M>
std::size_t NearestPaletteLookup::search_sorted(std::uint32_t packed) const {
  const MetricColor sample = make_metric_color(M, packed);
  const float key = sort_key<M>(sample);
  // Walk outwards from the sample's key. Entries are visited out of palette order, so a tie goes
  // to the lower position explicitly; a NaN distance fails both comparisons and never wins.
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  const SortedEntry* seed = nullptr;
  const auto consider = [&](const SortedEntry& e) {
    if constexpr (M == ColorMetric::Ciede2000) {
      if (&e == seed || ciede2000_lower_bound(sample, e.color) > best_distance ||
          ciede2000_chord_bound(sample, e.color) > best_distance) {
        return;
      }
    }
    const float d = metric_distance<M>(sample, e.color);
    if (d < best_distance || (d == best_distance && e.position < best)) {
      best_distance = d;
      best = e.position;
    }
  };
  if constexpr (M == ColorMetric::Ciede2000) {
    // Start from the nearest entry by plain Lab distance: it is usually the answer or close to
    // it, and a small best distance early lets the bounds skip most of the full evaluations.
    const SortedEntry* nearest_lab = &sorted_.front();
    float seed_distance = std::numeric_limits<float>::infinity();
    for (const SortedEntry& e : sorted_) {
      const float d = metric_distance<ColorMetric::Cie76>(sample, e.color);
      if (d < seed_distance) {
        seed_distance = d;
        nearest_lab = &e;
      }
    }
    consider(*nearest_lab);
    seed = nearest_lab;
  }
  const auto split = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                      [](const SortedEntry& e, float k) { return e.key < k; });
  auto up = split;
  auto down = split;
  bool up_open = up != sorted_.end();
  bool down_open = down != sorted_.begin();
  while (up_open || down_open) {
    if (up_open) {
      if (key_bound<M>(sample, up->color) > best_distance) {
        up_open = false;
      } else {
        consider(*up);
        up_open = ++up != sorted_.end();
      }
    }
    if (down_open) {
      const SortedEntry& e = *(down - 1);
      if (key_bound<M>(sample, e.color) > best_distance) {
        down_open = false;
      } else {
        consider(e);
        down_open = --down != sorted_.begin();
      }
    }
  }
  return best;
}

std::size_t NearestPaletteLookup::search(std::uint32_t packed) const {
  return dispatch_metric(metric_, [&](auto m) { return search_sorted<decltype(m)::value>(packed); });
}

std::uint64_t NearestPaletteLookup::nearest_packed(std::uint32_t packed) const {
  if (indices_.empty()) {
    return 0;
  }
  packed &= 0x00FFFFFFu;
  if (!table_) {
    return indices_[search(packed)];
  }
  std::atomic_ref<std::uint16_t> slot(table_[table_slot(packed)]);
  std::uint16_t known = slot.load(std::memory_order_relaxed);
  if (known == 0) {
    known = static_cast<std::uint16_t>(search(packed) + 1);
    slot.store(known, std::memory_order_relaxed);
  }
  return indices_[known - 1];
}

}  // namespace quib
