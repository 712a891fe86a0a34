#pragma once
// The box filter in its plainest form, the definition the streamed and banded sweeps must match bit
// for bit: every row's running sum starts from its clamped window at column 0 and steps right, then
// every column's starts at row 0 and steps down. For tests and the differential fuzz targets.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>

#include "quibcore/prerender/pixel_buffer.h"

namespace quib::plain {

// Horizontal running sums, then vertical, over 2r + 1 samples with clamped coordinates.
inline FloatMap box_filter(const FloatMap& map, int w, int h, int r) {
  const float n = static_cast<float>(2 * r + 1);
  FloatMap across(map.size()), out(map.size());
  for (int y = 0; y < h; ++y) {
    float sum = 0.0f;
    for (int k = -r; k <= r; ++k) sum += map[pixel_index(w, h, k, y)];
    for (int x = 0; x < w; ++x) {
      if (x > 0) sum = (sum + map[pixel_index(w, h, x + r, y)]) - map[pixel_index(w, h, x - r - 1, y)];
      across[static_cast<std::size_t>(y) * w + x] = sum / n;
    }
  }
  for (int x = 0; x < w; ++x) {
    float sum = 0.0f;
    for (int k = -r; k <= r; ++k) sum += across[pixel_index(w, h, x, k)];
    for (int y = 0; y < h; ++y) {
      if (y > 0) sum = (sum + across[pixel_index(w, h, x, y + r)]) - across[pixel_index(w, h, x, y - r - 1)];
      out[static_cast<std::size_t>(y) * w + x] = sum / n;
    }
  }
  return out;
}

// A source for the streamed sweeps whose rows hold NaN outside the columns asked for, so that a
// sweep reading past them gives NaN where the plain filter gives a number.
struct PoisonedSource {
  const float* map;
  std::size_t w;
  const float* operator()(int y, int lo, int hi, float* buffer) const {
    std::fill(buffer, buffer + w, std::numeric_limits<float>::quiet_NaN());
    const float* row = map + static_cast<std::size_t>(y) * w;
    std::copy(row + lo, row + hi, buffer + lo);
    return buffer;
  }
};

// One channel of a pixel buffer as a map, and a map written back into one channel.
inline FloatMap channel_of(const PixelBuffer& px, int channel) {
  FloatMap out(px.size());
  for (std::size_t i = 0; i < px.size(); ++i) out[i] = (&px[i].r)[channel];
  return out;
}
inline void set_channel(PixelBuffer& px, int channel, const FloatMap& map) {
  for (std::size_t i = 0; i < px.size(); ++i) (&px[i].r)[channel] = map[i];
}

// Box passes of the given radii over each channel, every pass's result clamped to 0..1: the pixel
// blurs (a single radius r for the box blur, r, r / 2 + 1, r for the Gaussian).
inline PixelBuffer blur_pixels(const PixelBuffer& px, int w, int h, std::initializer_list<int> radii) {
  PixelBuffer out = px;
  for (int c = 0; c < 3; ++c) {
    FloatMap map = channel_of(px, c);
    for (int r : radii) {
      map = box_filter(map, w, h, r);
      for (float& v : map) v = clamp01(v);
    }
    set_channel(out, c, map);
  }
  return out;
}

}  // namespace quib::plain
