#include "quibcore/color/nearest_palette_lookup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace quib {
namespace {

constexpr std::size_t kColorCount = std::size_t{1} << 24;

// Table slot of a packed colour: 8 x 8 x 8 cubes of colour space lie together, so the similar
// colours of neighbouring samples share cache lines and pages instead of scattering over the table.
inline std::size_t table_slot(std::uint32_t packed) {
  const std::uint32_t r = packed & 0xFFu;
  const std::uint32_t g = (packed >> 8) & 0xFFu;
  const std::uint32_t b = (packed >> 16) & 0xFFu;
  const std::uint32_t cube = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  const std::uint32_t inside = ((r & 7u) << 6) | ((g & 7u) << 3) | (b & 7u);
  return (static_cast<std::size_t>(cube) << 9) | inside;
}

template <ColorMetric M>
std::size_t search_forms(const MetricColor& sample, const std::vector<MetricColor>& entries) {
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const float d = metric_distance<M>(sample, entries[i]);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

bool is_lab_metric(ColorMetric metric) { return metric == ColorMetric::Cie94 || metric == ColorMetric::Ciede2000; }

// Metrics whose search walks the palette in order of one colour coordinate (the key) and stops
// where the key alone rules every further entry out.
bool uses_ordered_search(ColorMetric metric) {
  return is_lab_metric(metric) || metric == ColorMetric::None || metric == ColorMetric::WeightedRgb ||
         metric == ColorMetric::Rgb;
}

// The key: Lab lightness for the Lab metrics, green (the heaviest weight) for the RGB ones.
template <ColorMetric M>
float key_of(const MetricColor& c) {
  if constexpr (M == ColorMetric::Cie94 || M == ColorMetric::Ciede2000) {
    return c.lab.l;
  } else {
    return static_cast<float>(c.g);
  }
}

// Lower bounds of a distance. The computed distance of an entry is never below its bound, so an
// entry whose bound exceeds the best distance so far cannot win, not even a tie.
//
// Weighted RGB and RGB: sums of non-negative terms, one of them the green term, computed as in the
// distance; a rounded sum never falls below one of its non-negative terms.
//
// CIE94 (the sample is the reference): likewise the sum of dL^2 and two non-negative terms.
//
// CIEDE2000: SL <= 1.7472 gives (dL'/SL)^2 >= 0.3275 dL^2; the rotation term RT has |RT| <= 2 sin 60
// deg, so the chroma-hue part keeps at least 0.1339 of (dC'/SC)^2 + (dH'/SH)^2; that is at least
// (da^2 + db^2) / SC^2 since a' = (1 + G) a with G >= 0 and SH <= SC; and SC <= 1 + 0.045 * 1.5 *
// (C1 + C2) / 2. The constants are rounded down and the whole bound takes 1 % off for rounding.
//
// key_bound uses the key alone and grows with the key difference; distance_lower_bound may use more.
template <ColorMetric M>
float key_bound(const MetricColor& p, const MetricColor& q) {
  if constexpr (M == ColorMetric::Cie94) {
    const float dl = p.lab.l - q.lab.l;
    return dl * dl;
  } else if constexpr (M == ColorMetric::Ciede2000) {
    const float dl = p.lab.l - q.lab.l;
    return 0.99f * 0.32f * (dl * dl);
  } else if constexpr (M == ColorMetric::Rgb) {
    const int dg = p.g - q.g;
    return static_cast<float>(dg * dg);
  } else {
    const float dg = static_cast<float>(p.g - q.g);
    return 0.59f * (dg * dg);
  }
}

template <ColorMetric M>
float distance_lower_bound(const MetricColor& p, const MetricColor& q) {
  if constexpr (M == ColorMetric::Ciede2000) {
    const float dl = p.lab.l - q.lab.l;
    const float da = p.lab.a - q.lab.a;
    const float db = p.lab.b - q.lab.b;
    const float sc = 1.0f + 0.03375f * (p.chroma + q.chroma);
    return 0.99f * (0.32f * (dl * dl) + 0.13f * (da * da + db * db) / (sc * sc));
  } else {
    return key_bound<M>(p, q);
  }
}

}  // namespace

template <ColorMetric M>
std::size_t NearestPaletteLookup::search_ordered(const MetricColor& sample) const {
  // Best so far as (distance, position): the lowest position wins equal distances, as in a walk
  // in palette order. Starting at (infinity, 0) also keeps that walk's answer when no distance is
  // finite.
  float best = std::numeric_limits<float>::infinity();
  std::size_t best_pos = 0;
  const auto consider = [&](std::size_t pos) {
    const MetricColor& entry = entries_[pos];
    if (distance_lower_bound<M>(sample, entry) > best) {
      return;
    }
    const float d = metric_distance<M>(sample, entry);
    if (d < best || (d == best && pos < best_pos)) {
      best = d;
      best_pos = pos;
    }
  };
  // The costly Lab metrics start from the entry nearest in plain Lab distance: usually the answer
  // or close to it, so the bound prunes hard from the first step.
  std::size_t seed = entries_.size();
  if constexpr (M == ColorMetric::Cie94 || M == ColorMetric::Ciede2000) {
    float seed_distance = std::numeric_limits<float>::infinity();
    for (std::size_t pos = 0; pos < entries_.size(); ++pos) {
      const float d = metric_distance<ColorMetric::Cie76>(sample, entries_[pos]);
      if (seed == entries_.size() || d < seed_distance) {
        seed_distance = d;
        seed = pos;
      }
    }
    if (seed < entries_.size()) {
      consider(seed);
    }
  }
  // Walk outward from the sample's key; a direction ends once the key bound exceeds the best
  // distance, since it only grows further out.
  const float key = key_of<M>(sample);
  const auto first_above = std::partition_point(by_key_.begin(), by_key_.end(),
                                                [&](std::size_t pos) { return key_of<M>(entries_[pos]) < key; });
  auto up = first_above;
  auto down = first_above;
  bool up_open = up != by_key_.end();
  bool down_open = down != by_key_.begin();
  while (up_open || down_open) {
    if (up_open) {
      if (key_bound<M>(sample, entries_[*up]) > best) {
        up_open = false;
      } else {
        if (*up != seed) {
          consider(*up);
        }
        up_open = ++up != by_key_.end();
      }
    }
    if (down_open) {
      const std::size_t pos = *(down - 1);
      if (key_bound<M>(sample, entries_[pos]) > best) {
        down_open = false;
      } else {
        if (pos != seed) {
          consider(pos);
        }
        down_open = --down != by_key_.begin();
      }
    }
  }
  return best_pos;
}

NearestPaletteLookup::NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric)
    : metric_(metric) {
  indices_.reserve(palette.size());
  entries_.reserve(palette.size());
  for (const PaletteEntry& e : palette) {
    indices_.push_back(e.index);
    entries_.push_back(make_metric_color(metric, pack_rgb(e.r, e.g, e.b)));
  }
  if (uses_ordered_search(metric)) {
    by_key_.resize(entries_.size());
    for (std::size_t i = 0; i < by_key_.size(); ++i) {
      by_key_[i] = i;
    }
    dispatch_metric(metric, [&](auto m) {
      std::stable_sort(by_key_.begin(), by_key_.end(), [&](std::size_t a, std::size_t b) {
        return key_of<decltype(m)::value>(entries_[a]) < key_of<decltype(m)::value>(entries_[b]);
      });
    });
  }
  if (!palette.empty() && palette.size() < std::numeric_limits<std::uint16_t>::max()) {
    // calloc of this size maps fresh zero pages: nothing is touched until a colour lands there.
    table_.reset(static_cast<std::uint16_t*>(std::calloc(kColorCount, sizeof(std::uint16_t))));
  }
}

std::size_t NearestPaletteLookup::search(std::uint32_t packed) const {
  return dispatch_metric(metric_, [&](auto m) {
    constexpr ColorMetric M = decltype(m)::value;
    if constexpr (M == ColorMetric::Cie94 || M == ColorMetric::Ciede2000 || M == ColorMetric::WeightedRgb ||
                  M == ColorMetric::Rgb) {
      return search_ordered<M>(make_metric_color(M, packed));
    } else {
      return search_forms<M>(make_metric_color(M, packed), entries_);
    }
  });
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
