#include "quibcore/prerender/box_blur.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

// Horizontal pass over rows [y0, y1) of a map with C interleaved channels. Groups of G rows are
// copied side by side into a strip, edges already clamped, so the G·C running sums of one column
// sit next to each other and advance together as one vector operation.
template <int C>
void box_rows(const float* in, float* out, int w, int y0, int y1, int r) {
  // Enough lanes that several vector chains overlap: each step waits on an add and a subtract.
  constexpr int G = C == 1 ? 16 : 8;
  constexpr int L = G * C;
  const float n = static_cast<float>(2 * r + 1);
  const std::size_t stride = static_cast<std::size_t>(w) * C;
  const int padded = w + 2 * r + 1;  // strip column j holds image column clamp(j − r − 1)
  std::vector<float> strip(static_cast<std::size_t>(padded) * L);
  for (int y = y0; y < y1; y += G) {
    const int rows = std::min(G, y1 - y);
    // Missing rows of a short last group repeat its first row; their results are not stored.
    const float* rows_in[G];
    for (int g = 0; g < G; ++g) rows_in[g] = in + static_cast<std::size_t>(y + (g < rows ? g : 0)) * stride;
    float* s = strip.data();
    for (int j = 0; j < padded; ++j, s += L) {
      const std::size_t at = static_cast<std::size_t>(clamp_coord(j - r - 1, w)) * C;
      for (int g = 0; g < G; ++g) {
        for (int c = 0; c < C; ++c) s[g * C + c] = rows_in[g][at + c];
      }
    }
    float sum[L] = {};
    for (int k = -r; k <= r; ++k) {
      const float* s = &strip[static_cast<std::size_t>(k + r + 1) * L];
      for (int l = 0; l < L; ++l) sum[l] += s[l];
    }
    float result[L];
    for (int x = 0; x < w; ++x) {
      if (x > 0) {
        const float* enter = &strip[static_cast<std::size_t>(x + 2 * r + 1) * L];
        const float* leave = &strip[static_cast<std::size_t>(x) * L];
        for (int l = 0; l < L; ++l) sum[l] = (sum[l] + enter[l]) - leave[l];
      }
      for (int l = 0; l < L; ++l) result[l] = sum[l] / n;
      for (int g = 0; g < rows; ++g) {
        float* o = out + static_cast<std::size_t>(y + g) * stride + static_cast<std::size_t>(x) * C;
        for (int c = 0; c < C; ++c) o[c] = result[g * C + c];
      }
    }
  }
}

// Vertical pass over the float columns [f0, f1) of rows `stride` floats long; optionally clamps.
void box_columns(const float* in, float* out, std::size_t stride, int h, std::size_t f0, std::size_t f1,
                 int r, bool clamp_result) {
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

// Box filter of `in` (C interleaved channels) into `out`, which may be `in`; `scratch` holds the
// horizontal pass and is as large as the image.
template <int C>
void box_filter(const float* in, float* out, float* scratch, int w, int h, int r, bool clamp_result) {
  for_each_band(h, 8, [&](int y0, int y1) { box_rows<C>(in, scratch, w, y0, y1, r); });
  const std::size_t stride = static_cast<std::size_t>(w) * C;
  // Column bands are multiples of 16 floats so neighbouring threads never share a cache line's work.
  const int chunks = static_cast<int>((stride + 15) / 16);
  for_each_band(chunks, 64, [&](int c0, int c1) {
    const std::size_t f0 = static_cast<std::size_t>(c0) * 16;
    const std::size_t f1 = std::min(stride, static_cast<std::size_t>(c1) * 16);
    box_columns(scratch, out, stride, h, f0, f1, r, clamp_result);
  });
}

float* floats(PixelBuffer& pixels) {
  return &pixels.data()->r;
}

}  // namespace

int strength_to_radius(int max, float s) {
  const int r = static_cast<int>(std::round(clamp01(s) * static_cast<float>(max)));
  return std::clamp(r, 1, max);
}

void box_blur_into(const FloatMap& in, FloatMap& out, FloatMap& scratch, int w, int h, int r) {
  if (in.empty() || w <= 0 || h <= 0) {
    out.clear();
    return;
  }
  assert(in.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) && "map matches its size");
  out.resize(in.size());
  scratch.resize(in.size());
  box_filter<1>(in.data(), out.data(), scratch.data(), w, h, r, false);
}

void box_blur_in_place(FloatMap& map, int w, int h, int r) {
  FloatMap scratch;
  box_blur_into(map, map, scratch, w, h, r);
}

FloatMap box_blur(const FloatMap& map, int w, int h, int r) {
  FloatMap out, scratch;
  box_blur_into(map, out, scratch, w, h, r);
  return out;
}

void blur_pixels_box_in_place(PixelBuffer& pixels, int w, int h, int r) {
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "pixels are three packed floats");
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  PixelBuffer scratch(pixels.size());
  box_filter<3>(floats(pixels), floats(pixels), floats(scratch), w, h, r, true);
}

void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  PixelBuffer scratch(pixels.size());
  for (int radius : {r, r / 2 + 1, r}) {
    box_filter<3>(floats(pixels), floats(pixels), floats(scratch), w, h, radius, true);
  }
}

PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return pixels;
  }
  PixelBuffer out(pixels.size());
  PixelBuffer scratch(pixels.size());
  box_filter<3>(&pixels.data()->r, floats(out), floats(scratch), w, h, r, true);
  return out;
}

PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r) {
  PixelBuffer out = pixels;
  blur_pixels_gaussian_in_place(out, w, h, r);
  return out;
}

}  // namespace quib
