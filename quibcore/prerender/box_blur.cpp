#include "quibcore/prerender/box_blur.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

namespace quib {
namespace {

// Horizontal pass over rows [y0, y1) of a map with C interleaved channels. Groups of G rows are
// copied side by side into a strip, edges already clamped, so the G·C running sums of one column
// sit next to each other and advance together as one vector operation.
template <int C>
void box_rows_by_strip(const float* in, float* out, int w, int y0, int y1, int r) {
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

using simd::load4;
using simd::store4;
using simd::transpose4;
using simd::Vec4;

// Horizontal pass of a single-channel map over eight rows from y. The running sums of the rows sit
// in the lanes of two vectors (rows y..y+3 and y+4..y+7, two chains that overlap); the samples of
// four columns at a time are read along the rows and turned into columns by a 4x4 transpose.
void box_rows8(const float* in, float* out, int w, int y, int r) {
  constexpr int G = 8;
  const std::size_t uw = static_cast<std::size_t>(w);
  const float* rin[G];
  float* rout[G];
  for (int g = 0; g < G; ++g) {
    rin[g] = in + static_cast<std::size_t>(y + g) * uw;
    rout[g] = out + static_cast<std::size_t>(y + g) * uw;
  }
  const float n = static_cast<float>(2 * r + 1);
  float sum[G] = {};
  for (int k = -r; k <= r; ++k) {
    const std::size_t at = static_cast<std::size_t>(clamp_coord(k, w));
    for (int g = 0; g < G; ++g) sum[g] += rin[g][at];
  }
  auto scalar_step = [&](int x) {
    if (x > 0) {
      const std::size_t enter = static_cast<std::size_t>(clamp_coord(x + r, w));
      const std::size_t leave = static_cast<std::size_t>(clamp_coord(x - r - 1, w));
      for (int g = 0; g < G; ++g) sum[g] = (sum[g] + rin[g][enter]) - rin[g][leave];
    }
    for (int g = 0; g < G; ++g) rout[g][x] = sum[g] / n;
  };
  // Vector steps need every sample of the four columns inside the row on both sides.
  const int inner_begin = std::min(w, r + 1);
  const int inner_end = std::max(inner_begin, w - r);
  int x = 0;
  for (; x < inner_begin; ++x) scalar_step(x);
  if (x + 4 <= inner_end) {
    Vec4 s0 = {sum[0], sum[1], sum[2], sum[3]};
    Vec4 s1 = {sum[4], sum[5], sum[6], sum[7]};
    const Vec4 nv = {n, n, n, n};
    for (; x + 4 <= inner_end; x += 4) {
      const std::size_t enter = static_cast<std::size_t>(x + r);
      const std::size_t leave = static_cast<std::size_t>(x - r - 1);
      auto advance = [&](Vec4& s, int g0) {
        Vec4 e0 = load4(rin[g0] + enter), e1 = load4(rin[g0 + 1] + enter), e2 = load4(rin[g0 + 2] + enter),
             e3 = load4(rin[g0 + 3] + enter);
        Vec4 l0 = load4(rin[g0] + leave), l1 = load4(rin[g0 + 1] + leave), l2 = load4(rin[g0 + 2] + leave),
             l3 = load4(rin[g0 + 3] + leave);
        transpose4(e0, e1, e2, e3);
        transpose4(l0, l1, l2, l3);
        s = (s + e0) - l0;
        Vec4 o0 = s;
        s = (s + e1) - l1;
        Vec4 o1 = s;
        s = (s + e2) - l2;
        Vec4 o2 = s;
        s = (s + e3) - l3;
        Vec4 o3 = s;
        transpose4(o0, o1, o2, o3);
        store4(rout[g0] + x, o0 / nv);
        store4(rout[g0 + 1] + x, o1 / nv);
        store4(rout[g0 + 2] + x, o2 / nv);
        store4(rout[g0 + 3] + x, o3 / nv);
      };
      advance(s0, 0);
      advance(s1, 4);
    }
    for (int g = 0; g < 4; ++g) {
      sum[g] = s0[g];
      sum[g + 4] = s1[g];
    }
  }
  for (; x < w; ++x) scalar_step(x);
}

// Horizontal pass over rows [y0, y1) of a single-channel map.
void box_rows(const float* in, float* out, int w, int y0, int y1, int r) {
  int y = y0;
  for (; y + 8 <= y1; y += 8) box_rows8(in, out, w, y, r);
  if (y < y1) box_rows_by_strip<1>(in, out, w, y, y1, r);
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

// Box filter of the single-channel map `in` into `out`, which may be `in`; `scratch` holds the
// horizontal pass and is as large as the image.
void box_filter(const float* in, float* out, float* scratch, int w, int h, int r, bool clamp_result) {
  for_each_band(h, 8, [&](int y0, int y1) { box_rows(in, scratch, w, y0, y1, r); });
  const std::size_t stride = static_cast<std::size_t>(w);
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

// Box passes of a pixel buffer, each clamped, run one channel at a time so that every plane goes
// through the single-channel kernels; the channels never mix, so the sums are those of the
// interleaved form. `planes` holds 3n floats and must not overlap `in` or `out`; `tmp` holds n
// floats and may be `in` or `out`, which are read first and written last.
void box_pixels_by_plane(const Rgbf* in, Rgbf* out, float* planes, float* tmp, int w, int h,
                         std::initializer_list<int> radii) {
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "pixels are three packed floats");
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  float* red = planes;
  float* green = planes + n;
  float* blue = planes + 2 * n;
  for_each_pixel_range(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      red[i] = in[i].r;
      green[i] = in[i].g;
      blue[i] = in[i].b;
    }
  });
  for (float* plane : {red, green, blue}) {
    for (int radius : radii) box_filter(plane, plane, tmp, w, h, radius, true);
  }
  for_each_pixel_range(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out[i] = Rgbf{red[i], green[i], blue[i]};
  });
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
  box_filter(in.data(), out.data(), scratch.data(), w, h, r, false);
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
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  PixelBuffer planes(pixels.size());
  box_pixels_by_plane(pixels.data(), pixels.data(), floats(planes), floats(pixels), w, h, {r});
}

void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  PixelBuffer planes(pixels.size());
  box_pixels_by_plane(pixels.data(), pixels.data(), floats(planes), floats(pixels), w, h, {r, r / 2 + 1, r});
}

PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return pixels;
  }
  PixelBuffer out(pixels.size());
  PixelBuffer planes(pixels.size());
  box_pixels_by_plane(pixels.data(), out.data(), floats(planes), floats(out), w, h, {r});
  return out;
}

PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r) {
  PixelBuffer out = pixels;
  blur_pixels_gaussian_in_place(out, w, h, r);
  return out;
}

}  // namespace quib
