/*
 * Decides from a cell's coarse samples whether a finer sampling grid is needed. It weighs the
 * largest pairwise colour distance against a threshold set by the pattern bias, the share of the
 * top palette index, a 2 x 2 split test and, for four samples, the stronger row or column edge.
 */
#include "quibcore/convert/adaptive_sampling.h"

#include <algorithm>

#include "quibcore/color/color_space.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/geometric_scan.h"

namespace quib {

float adaptive_spread_threshold(float pattern_bias) {
  // The bias is clamped to [0, 1] first, so bias 0 gives 0.075 and bias 1 gives 0.045.
  return std::clamp(0.075f - 0.03f * std::clamp(pattern_bias, 0.0f, 1.0f), 0.035f, 0.09f);
}

float adaptive_color_spread(std::span<const Rgbf> colors) {
  float spread = 0.0f;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    for (std::size_t j = i + 1; j < colors.size(); ++j) {
      spread = std::max(spread, rgb_distance(colors[i], colors[j]));
    }
  }
  return spread;
}

bool adaptive_spread_forces_refine(std::span<const Rgbf> colors, float pattern_bias) {
  return adaptive_color_spread(colors) > adaptive_spread_threshold(pattern_bias);
}

bool adaptive_sampling_should_refine(std::span<const Rgbf> colors, std::span<const std::size_t> indices,
                                     float tolerance, float pattern_bias) {
  const ColorRanking ranking = ranked_color_counts(indices);
  bool dominant = ranking.empty();
  if (!dominant) {
    std::size_t total = 0;
    for (const RankedColor& r : ranking) {
      total += r.count;
    }
    // The first ranked colour must hold at least 80% of the samples: 3 of 4 gives 0.75, which is
    // not dominant.
    dominant = static_cast<float>(ranking.front().count) / static_cast<float>(total) >= 0.8f;
  }
  // The test is specified on a 2 x 2 view, whatever grid the indices came from.
  const bool split = detect_geometric_match(indices, 2, 2, tolerance).kind != SplitKind::None;

  const float spread = adaptive_color_spread(colors);
  float edge = spread;
  if (colors.size() == 4) {
    const auto d = [&](std::size_t a, std::size_t b) { return rgb_distance(colors[a], colors[b]); };
    // The samples are row-major 2 x 2, so pairs 0-1 and 2-3 differ across columns and pairs 0-2
    // and 1-3 differ across rows. The larger of the two averaged differences counts.
    edge = std::max((d(0, 1) + d(2, 3)) / 2.0f, (d(0, 2) + d(1, 3)) / 2.0f);
  }
  const float threshold = adaptive_spread_threshold(pattern_bias);

  if (ranking.size() > 2 || spread > threshold) {
    return true;
  }
  if (split || dominant) {
    return false;
  }
  // At bias 0 the edge must exceed 0.75 * 0.075 = 0.05625.
  return edge > 0.75f * threshold;
}

}  // namespace quib
