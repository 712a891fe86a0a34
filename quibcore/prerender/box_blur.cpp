#include "quibcore/prerender/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

// Rows summed side by side, so the running sums of several rows overlap in the pipeline.
constexpr int ROW_GROUP = 4;

// Horizontal pass over rows [y0, y1) of a map with C interleaved channels.
template <int C>
void box_rows(const float* in, float* out, int w, int y0, int y1, int r) {
  const float n = static_cast<float>(2 * r + 1);
  const std::size_t stride = static_cast<std::size_t>(w) * C;
  int y = y0;
  for (; y < y1; y += ROW_GROUP) {
    const int rows = std::min(ROW_GROUP, y1 - y);
    float sum[ROW_GROUP][C] = {};
    for (int g = 0; g < rows; ++g) {
      const float* row = in + static_cast<std::size_t>(y + g) * stride;
      for (int k = -r; k <= r; ++k) {
        const float* p = row + static_cast<std::size_t>(clamp_coord(k, w)) * C;
        for (int c = 0; c < C; ++c) sum[g][c] += p[c];
      }
      float* o = out + static_cast<std::size_t>(y + g) * stride;
      for (int c = 0; c < C; ++c) o[c] = sum[g][c] / n;
    }
    for (int x = 1; x < w; ++x) {
      const std::size_t enter = static_cast<std::size_t>(clamp_coord(x + r, w)) * C;
      const std::size_t leave = static_cast<std::size_t>(clamp_coord(x - r - 1, w)) * C;
      const std::size_t at = static_cast<std::size_t>(x) * C;
      for (int g = 0; g < rows; ++g) {
        const float* row = in + static_cast<std::size_t>(y + g) * stride;
        float* o = out + static_cast<std::size_t>(y + g) * stride;
        for (int c = 0; c < C; ++c) {
          sum[g][c] = (sum[g][c] + row[enter + c]) - row[leave + c];
          o[at + c] = sum[g][c] / n;
        }
      }
    }
  }
}

// Vertical pass over the float columns [f0, f1) of rows `stride` floats long; optionally clamps.
void box_columns(const float* in, float* out, std::size_t stride, int h, std::size_t f0, std::size_t f1, int r,
                 bool clamp_result) {
  const float n = static_cast<float>(2 * r + 1);
  const std::size_t span = f1 - f0;
  std::vector<float> sum(span, 0.0f);
  for (int k = -r; k <= r; ++k) {
    const float* row = in + static_cast<std::size_t>(clamp_coord(k, h)) * stride + f0;
    for (std::size_t f = 0; f < span; ++f) sum[f] += row[f];
  }
  for (int y = 0; y < h; ++y) {
    if (y > 0) {
      const float* enter = in + static_cast<std::size_t>(clamp_coord(y + r, h)) * stride + f0;
      const float* leave = in + static_cast<std::size_t>(clamp_coord(y - r - 1, h)) * stride + f0;
      for (std::size_t f = 0; f < span; ++f) sum[f] = (sum[f] + enter[f]) - leave[f];
    }
    float* o = out + static_cast<std::size_t>(y) * stride + f0;
    if (clamp_result) {
      for (std::size_t f = 0; f < span; ++f) o[f] = clamp01(sum[f] / n);
    } else {
      for (std::size_t f = 0; f < span; ++f) o[f] = sum[f] / n;
    }
  }
}

// Box filter of `data` (C interleaved channels) in place, using `scratch` of the same size.
template <int C>
void box_filter(float* data, float* scratch, int w, int h, int r, bool clamp_result) {
  for_each_band(h, 8, [&](int y0, int y1) { box_rows<C>(data, scratch, w, y0, y1, r); });
  const std::size_t stride = static_cast<std::size_t>(w) * C;
  // Column bands are multiples of 16 floats so neighbouring threads never share a cache line's work.
  const int chunks = static_cast<int>((stride + 15) / 16);
  for_each_band(chunks, 64, [&](int c0, int c1) {
    const std::size_t f0 = static_cast<std::size_t>(c0) * 16;
    const std::size_t f1 = std::min(stride, static_cast<std::size_t>(c1) * 16);
    box_columns(scratch, data, stride, h, f0, f1, r, clamp_result);
  });
}

float* floats(PixelBuffer& pixels) { return &pixels.data()->r; }

}  // namespace

int strength_to_radius(int max, float s) {
  const int r = static_cast<int>(std::round(clamp01(s) * static_cast<float>(max)));
  return std::clamp(r, 1, max);
}

void box_blur_in_place(FloatMap& map, int w, int h, int r) {
  if (map.empty() || w <= 0 || h <= 0) {
    map.clear();
    return;
  }
  FloatMap scratch(map.size());
  box_filter<1>(map.data(), scratch.data(), w, h, r, false);
}

FloatMap box_blur(const FloatMap& map, int w, int h, int r) {
  FloatMap out = map;
  box_blur_in_place(out, w, h, r);
  return out;
}

void blur_pixels_box_in_place(PixelBuffer& pixels, int w, int h, int r) {
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "pixels are three packed floats");
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  PixelBuffer scratch(pixels.size());
  box_filter<3>(floats(pixels), floats(scratch), w, h, r, true);
}

void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  PixelBuffer scratch(pixels.size());
  for (int radius : {r, r / 2 + 1, r}) {
    box_filter<3>(floats(pixels), floats(scratch), w, h, radius, true);
  }
}

PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r) {
  PixelBuffer out = pixels;
  blur_pixels_box_in_place(out, w, h, r);
  return out;
}

PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r) {
  PixelBuffer out = pixels;
  blur_pixels_gaussian_in_place(out, w, h, r);
  return out;
}

}  // namespace quib
