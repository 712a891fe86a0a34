/*
 * Finds the palette entry nearest a colour by a linear scan. The colour is quantised and packed,
 * and dispatch_metric compiles the loop once per metric with its distance inlined.
 */
#include "quibcore/color/nearest_palette.h"

#include <limits>

#include "quibcore/color/metric_distance.h"

namespace quib {

std::uint64_t nearest_palette_index(Rgbf colour, std::span<const PaletteEntry> palette, ColorMetric metric) {
  return nearest_palette_index_packed(pack_rgb(quantize_rgb(colour)), palette, metric);
}

std::uint64_t nearest_palette_index_packed(std::uint32_t packed, std::span<const PaletteEntry> palette,
                                           ColorMetric metric) {
  if (palette.empty()) {
    return 0;
  }
  return dispatch_metric(metric, [&](auto m) {
    const MetricColor sample = make_metric_color(m.value, packed);
    std::uint64_t best = palette.front().index;
    // With a strict < from infinity the earliest entry wins a tie and a NaN never wins; if all
    // distances are NaN the first entry stays.
    float best_distance = std::numeric_limits<float>::infinity();
    for (const PaletteEntry& entry : palette) {
      const MetricColor candidate = make_metric_color(m.value, pack_rgb(entry.r, entry.g, entry.b));
      const float d = metric_distance<decltype(m)::value>(sample, candidate);
      if (d < best_distance) {
        best_distance = d;
        best = entry.index;
      }
    }
    return best;
  });
}

}  // namespace quib
