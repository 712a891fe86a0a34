#include "quibcore/color/nearest_palette_lookup.h"

#include <atomic>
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

}  // namespace

NearestPaletteLookup::NearestPaletteLookup(std::span<const PaletteEntry> palette, ColorMetric metric)
    : metric_(metric) {
  indices_.reserve(palette.size());
  entries_.reserve(palette.size());
  for (const PaletteEntry& e : palette) {
    indices_.push_back(e.index);
    entries_.push_back(make_metric_color(metric, pack_rgb(e.r, e.g, e.b)));
  }
  if (!palette.empty() && palette.size() < std::numeric_limits<std::uint16_t>::max()) {
    // calloc of this size maps fresh zero pages: nothing is touched until a colour lands there.
    table_.reset(static_cast<std::uint16_t*>(std::calloc(kColorCount, sizeof(std::uint16_t))));
  }
}

std::size_t NearestPaletteLookup::search(std::uint32_t packed) const {
  return dispatch_metric(metric_, [&](auto m) {
    return search_forms<decltype(m)::value>(make_metric_color(m.value, packed), entries_);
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
