#pragma once
// The bilateral blur in its plainest form: every window visited pixel by pixel, row by row, each
// tap's weight from its own two exponentials. The vectorised filter must match it bit for bit. For
// tests and the differential fuzz targets.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib::plain {

inline PixelBuffer bilateral(const PixelBuffer& px, int w, int h, int radius, float strength) {
  const int r = std::clamp(radius, 1, 3);
  const float sigma_s = static_cast<float>(r);
  const float sigma_r = std::max(strength * 0.22f + 0.08f, 0.01f);
  PixelBuffer out(px.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgbf p = px[pixel_index(w, h, x, y)];
      float sr = 0, sg = 0, sb = 0, total = 0;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const Rgbf n = px[pixel_index(w, h, x + dx, y + dy)];
          const float d = rgb_distance(p, n);
          const float weight =
              std::exp(-static_cast<float>(dx * dx + dy * dy) / (2.0f * (sigma_s * sigma_s))) *
              std::exp(-(d * d) / (2.0f * (sigma_r * sigma_r)));
          sr += weight * n.r;
          sg += weight * n.g;
          sb += weight * n.b;
          total += weight;
        }
      }
      out[static_cast<std::size_t>(y) * w + x] = total > 0.0f ? Rgbf{sr / total, sg / total, sb / total} : p;
    }
  }
  return out;
}

}  // namespace quib::plain
