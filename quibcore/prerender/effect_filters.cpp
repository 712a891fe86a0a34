#include "quibcore/prerender/effect_filters.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/noise.h"
#include "quibcore/prerender/pixel_lanes.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/window_filters.h"

// The vector helpers are inlined into the functions compiled for their width (see pixel_lanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quib {
namespace {

using lanes::Width;

// pixel_luma written out here so per-pixel loops can inline and vectorise it: the same products,
// sums and clamp.
inline float luma(const Rgbf& c) {
  const float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  return l > 0.0f ? (l < 1.0f ? l : 1.0f) : 0.0f;
}

Rgbf clamp_rgb(Rgbf c) {
  return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

// Calls fn(pixel, x, y) for every pixel, rows split across workers.
void for_each_pixel_xy(PixelBuffer& pixels, int w, int h, const std::function<void(Rgbf&, int, int)>& fn) {
  for_each_band(h, 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      Rgbf* row = &pixels[static_cast<std::size_t>(y) * w];
      for (int x = 0; x < w; ++x) fn(row[x], x, y);
    }
  });
}

// Sink of a channel's last blur pass that hands each clamped blurred value b, with the pixel's
// channel value v, to fn(v, b) and stores its result in that channel.
template <class Fn>
struct ChannelUpdateSink {
  Rgbf* pixels;
  std::size_t w;
  int channel;
  Fn fn;
  // Inlined into the blur's row loop, so it is compiled for that loop's instruction set.
  [[gnu::always_inline]] float operator()(int y, std::size_t x0, const float* blurred, std::size_t n) const {
    float* row = &pixels[static_cast<std::size_t>(y) * w + x0].r + channel;
    // The channel's values are copied out of the pixels a stretch at a time, so the update itself
    // runs over plain arrays, eight values per step (fn takes floats and vectors of eight alike).
    constexpr std::size_t STRETCH = 64;
    float values[STRETCH];
    for (std::size_t f0 = 0; f0 < n; f0 += STRETCH) {
      const std::size_t m = std::min(STRETCH, n - f0);
      float* at = row + f0 * 3;
      for (std::size_t f = 0; f < m; ++f) values[f] = at[f * 3];
      const float* b = blurred + f0;
      std::size_t f = 0;
      for (; f + 8 <= m; f += 8) {
        lanes::Vec8 v, bv;
        std::memcpy(&v, values + f, sizeof v);
        std::memcpy(&bv, b + f, sizeof bv);
        v = fn(v, lanes::clamp01_of(bv));
        std::memcpy(values + f, &v, sizeof v);
      }
      for (; f < m; ++f) values[f] = fn(values[f], clamp01(b[f]));
      for (f = 0; f < m; ++f) at[f * 3] = values[f];
    }
    return 0.0f;
  }
};

// Makes the sink of channel c for box_channels.
template <class Fn>
struct ChannelUpdates {
  Rgbf* pixels;
  Fn fn;
  ChannelUpdateSink<Fn> operator()(int w, int c) const { return {pixels, static_cast<std::size_t>(w), c, fn}; }
};

// v + (v − blurred)·s·gain per channel, clamped: the sharpen and unsharp-mask step, applied as the
// blur's last pass delivers each row, so the blurred image is never stored whole.
void add_detail(PixelBuffer& pixels, int w, int h, std::span<const int> radii, float s, float gain) {
  if (pixels.empty() || w <= 0 || h <= 0) return;
  auto detail = [s, gain](auto v, auto b) __attribute__((always_inline)) {
    return lanes::clamp01_of(v + (v - b) * s * gain);
  };
  box_channels(w, h, radii, true, ChannelSources{pixels.data()}, ChannelUpdates<decltype(detail)>{pixels.data(), detail});
}

// Calls fn(x0, y0, x1, y1) for every cell of a grid tiled from the top-left corner.
void for_each_cell(int w, int h, int cell, const std::function<void(int, int, int, int)>& fn) {
  const int cells_x = (w + cell - 1) / cell;
  const int cells_y = (h + cell - 1) / cell;
  for_each_band(cells_y, 1, [&](int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
      for (int i = 0; i < cells_x; ++i) {
        fn(i * cell, j * cell, std::min(w, (i + 1) * cell), std::min(h, (j + 1) * cell));
      }
    }
  });
}

struct CellMean {
  Rgbf color;
  float luma;
};

// Mean colour and mean luma of the cell [x0, x1) x [y0, y1), summed in row-major order.
CellMean cell_mean(const PixelBuffer& pixels, int w, int x0, int y0, int x1, int y1) {
  float sr = 0.0f, sg = 0.0f, sb = 0.0f, sl = 0.0f;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgbf& p = pixels[static_cast<std::size_t>(y) * w + x];
      sr += p.r;
      sg += p.g;
      sb += p.b;
      sl += luma(p);
    }
  }
  const float n = static_cast<float>((x1 - x0) * (y1 - y0));
  return {{sr / n, sg / n, sb / n}, sl / n};
}

// Steps over whole vectors of pixels from `start`: luma_groups writes each pixel's luma,
// recovery_shift_groups lifts every channel by shadow·s·0.55 (s > 0) and then lowers it by
// light·hl·0.45 (hl > 0), clamping after each. Both return where they stopped.
template <class V>
[[gnu::always_inline]] inline std::size_t luma_groups(Rgbf* p, float* lumas, std::size_t start,
                                                      std::size_t n) {
  // Reads only: the planes are not stored back.
  return lanes::update_pixel_groups<V>(
      p, start, n, [lumas](lanes::Planes<V>& c, std::size_t i) __attribute__((always_inline)) {
        const V l = lanes::clamp01_of(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        std::memcpy(lumas + i, &l, sizeof l);
        return false;
      });
}

template <class V>
[[gnu::always_inline]] inline std::size_t recovery_shift_groups(Rgbf* p, const float* shadow, const float* light,
                                                                std::size_t start, std::size_t n, float s,
                                                                float hl) {
  return lanes::update_pixel_groups<V>(
      p, start, n, [shadow, light, s, hl](lanes::Planes<V>& c, std::size_t i) __attribute__((always_inline)) {
        if (s > 0.0f) {
          V lift;
          std::memcpy(&lift, shadow + i, sizeof lift);
          lift = lift * s * 0.55f;
          c.r = lanes::clamp01_of(c.r + lift);
          c.g = lanes::clamp01_of(c.g + lift);
          c.b = lanes::clamp01_of(c.b + lift);
        }
        if (hl > 0.0f) {
          V cut;
          std::memcpy(&cut, light + i, sizeof cut);
          cut = cut * hl * 0.45f;
          c.r = lanes::clamp01_of(c.r - cut);
          c.g = lanes::clamp01_of(c.g - cut);
          c.b = lanes::clamp01_of(c.b - cut);
        }
        return true;
      });
}

#if QUIB_HAVE_AVX2_PATHS
QUIB_TARGET_AVX2 std::size_t lumas_wide(Rgbf* p, float* lumas, std::size_t n) {
  return luma_groups<lanes::Vec8>(p, lumas, 0, n);
}
__attribute__((target("avx512f"))) std::size_t lumas_widest(Rgbf* p, float* lumas, std::size_t n) {
  return luma_groups<lanes::Vec16>(p, lumas, 0, n);
}
QUIB_TARGET_AVX2 std::size_t recovery_shifts_wide(Rgbf* p, const float* shadow, const float* light, std::size_t n,
                                                  float s, float hl) {
  return recovery_shift_groups<lanes::Vec8>(p, shadow, light, 0, n, s, hl);
}
__attribute__((target("avx512f"))) std::size_t recovery_shifts_widest(Rgbf* p, const float* shadow,
                                                                      const float* light, std::size_t n, float s,
                                                                      float hl) {
  return recovery_shift_groups<lanes::Vec16>(p, shadow, light, 0, n, s, hl);
}
#endif

// lumas[i] = the clamped luma of p[i] (pixel_luma) for i in [0, n).
void lumas_of(Width width, Rgbf* p, float* lumas, std::size_t n) {
  std::size_t i = 0;
#if QUIB_HAVE_AVX2_PATHS
  if (width == Width::Sixteen) i = lumas_widest(p, lumas, n);
  if (width == Width::Eight) i = lumas_wide(p, lumas, n);
#endif
  i = luma_groups<lanes::Vec4>(p, lumas, i, n);
  for (; i < n; ++i) lumas[i] = luma(p[i]);
}

void recovery_shifts(Width width, Rgbf* p, const float* shadow, const float* light, std::size_t n, float s,
                     float hl) {
  std::size_t i = 0;
#if QUIB_HAVE_AVX2_PATHS
  if (width == Width::Sixteen) i = recovery_shifts_widest(p, shadow, light, n, s, hl);
  if (width == Width::Eight) i = recovery_shifts_wide(p, shadow, light, n, s, hl);
#endif
  i = recovery_shift_groups<lanes::Vec4>(p, shadow, light, i, n, s, hl);
  for (; i < n; ++i) {
    Rgbf c = p[i];
    if (s > 0.0f) {
      const float lift = shadow[i] * s * 0.55f;
      c = clamp_rgb({c.r + lift, c.g + lift, c.b + lift});
    }
    if (hl > 0.0f) {
      const float cut = light[i] * hl * 0.45f;
      c = clamp_rgb({c.r - cut, c.g - cut, c.b - cut});
    }
    p[i] = c;
  }
}

}  // namespace

void apply_watercolor(PixelBuffer& pixels, int w, int h, float strength) {
  PixelBuffer scratch;
  apply_watercolor(pixels, w, h, strength, scratch);
}

void apply_watercolor(PixelBuffer& pixels, int w, int h, float strength, PixelBuffer& scratch) {
  if (pixels.empty() || w <= 0 || h <= 0) return;
  const float s = std::min(strength, 1.0f);
  blur_pixels_bilateral_into(pixels, scratch, w, h, 2, s);
  const PixelBuffer& b = scratch;
  const float levels = std::round((1.0f - s) * 8.0f + 8.0f);
  const float k = std::max(levels - 1.0f, 1.0f);
  // blend_rgb's weights.
  const float t = clamp01(s * 0.85f);
  const float keep = 1.0f - t;
  // The painted value is the stepped Gaussian of the bilateral result, blended in as the blur's
  // rows arrive.
  auto paint = [k, t, keep](auto v, auto blurred) __attribute__((always_inline)) {
    // blurred·k lies in [+0, 15], where this rounding is round_half_away's.
    const auto painted = lanes::clamp01_of(lanes::round_non_negative_of(blurred * k) / k);
    return v * keep + painted * t;
  };
  box_channels(w, h, gaussian_radii(2), false, ChannelSources{b.data()},
               ChannelUpdates<decltype(paint)>{pixels.data(), paint});
}

void apply_pixelate(PixelBuffer& pixels, int w, int h, int size) {
  const int block = std::min(size, 64);
  for_each_cell(w, h, block, [&](int x0, int y0, int x1, int y1) {
    const Rgbf mean = cell_mean(pixels, w, x0, y0, x1, y1).color;
    for (int y = y0; y < y1; ++y) {
      std::fill_n(&pixels[static_cast<std::size_t>(y) * w + x0], x1 - x0, mean);
    }
  });
}

void apply_recovery(PixelBuffer& pixels, float shadow_recovery, float highlight_recovery) {
  const float s = clamp01(shadow_recovery);
  const float hl = clamp01(highlight_recovery);
  const Width width = lanes::usable_width();
  for_each_pixel_range(pixels.size(), [&](std::size_t begin, std::size_t end) {
    // The powers of a block of pixels are taken together, so they can go many at a time.
    constexpr std::size_t BLOCK = 256;
    float shadow[BLOCK], light[BLOCK];
    for (std::size_t b0 = begin; b0 < end; b0 += BLOCK) {
      const std::size_t n = std::min(BLOCK, end - b0);
      Rgbf* p = &pixels[b0];
      lumas_of(width, p, light, n);
      for (std::size_t j = 0; j < n; ++j) shadow[j] = 1.0f - light[j];
      if (s > 0.0f) pow_floats(shadow, shadow, n, 1.35f);
      if (hl > 0.0f) pow_floats(light, light, n, 1.45f);
      recovery_shifts(width, p, shadow, light, n, s, hl);
    }
  });
}

// The bright part of channel c: the channel times the pixel's bloom factor.
struct BrightSource {
  const Rgbf* pixels;
  const float* factor;
  std::size_t w;
  int channel;
  const float* operator()(int y, int lo, int hi, float* buffer) const {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    const float* c = &pixels[row].r + channel;
    const float* f = factor + row;
    for (int x = lo; x < hi; ++x) buffer[x] = c[static_cast<std::size_t>(x) * 3] * f[x];
    return buffer;
  }
};

void apply_bloom(PixelBuffer& pixels, int w, int h, float strength) {
  if (pixels.empty() || w <= 0 || h <= 0) return;
  // The factors come from the whole pixel, so they are taken before any channel changes; each
  // channel's blur then reads only its own channel, which its last pass alone writes.
  FloatMap factor(pixels.size());
  const Width width = lanes::usable_width();
  for_each_pixel_range(pixels.size(), [&](std::size_t begin, std::size_t end) {
    lumas_of(width, &pixels[begin], &factor[begin], end - begin);
    for (std::size_t i = begin; i < end; ++i) factor[i] = clamp01((factor[i] - 0.62f) / 0.38f);
  });
  const float amount = std::min(strength, 1.0f);
  auto add = [amount](auto v, auto bright) __attribute__((always_inline)) {
    return lanes::clamp01_of(v + bright * amount * 0.55f);
  };
  const Rgbf* source = pixels.data();
  box_channels(
      w, h, gaussian_radii(3), true,
      [&](int width, int c) { return BrightSource{source, factor.data(), static_cast<std::size_t>(width), c}; },
      ChannelUpdates<decltype(add)>{pixels.data(), add});
}

void apply_vignette(PixelBuffer& pixels, int w, int h, float strength) {
  const float v = std::min(strength, 1.0f);
  const float cx = static_cast<float>(w - 1) * 0.5f;
  const float cy = static_cast<float>(h - 1) * 0.5f;
  const float reach = std::max(std::sqrt(cx * cx + cy * cy), 1.0f);
  // x − cx and y − cy are exact (half-integers), so mirrored pixels get exactly the same factor:
  // each factor is worked out once for a quarter of the image and used for up to four pixels.
  const int half_w = (w + 1) / 2;
  const int half_h = (h + 1) / 2;
  const std::size_t uw = static_cast<std::size_t>(w);
  for_each_band(half_h, 4, [&](int y0, int y1) {
    std::vector<float> factor(static_cast<std::size_t>(half_w));
    for (int y = y0; y < y1; ++y) {
      const float dy = static_cast<float>(y) - cy;
      for (int x = 0; x < half_w; ++x) {
        const float dx = static_cast<float>(x) - cx;
        factor[static_cast<std::size_t>(x)] =
            1.0f - 0.85f * v * std::pow(std::sqrt(dx * dx + dy * dy) / reach, 1.8f);
      }
      auto shade = [&](int row) {
        Rgbf* px = &pixels[static_cast<std::size_t>(row) * uw];
        for (int x = 0; x < w; ++x) {
          const float f = factor[static_cast<std::size_t>(x < half_w ? x : w - 1 - x)];
          px[x] = clamp_rgb({px[x].r * f, px[x].g * f, px[x].b * f});
        }
      };
      shade(y);
      if (h - 1 - y != y) shade(h - 1 - y);  // the middle row of an odd height only once
    }
  });
}

void apply_sharpen(PixelBuffer& pixels, int w, int h, float strength) {
  add_detail(pixels, w, h, std::array{1}, std::min(strength, 1.0f), 1.2f);
}

void apply_unsharp(PixelBuffer& pixels, int w, int h, float strength) {
  add_detail(pixels, w, h, gaussian_radii(2), std::min(strength, 1.0f), 1.6f);
}

void apply_emboss(PixelBuffer& pixels, int w, int h, float strength) {
  static constexpr float KERNEL[3][3] = {{-2.0f, -1.0f, 0.0f}, {-1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 2.0f}};
  const float m = std::min(strength, 1.0f);
  FloatMap l(pixels.size());
  for (std::size_t i = 0; i < l.size(); ++i) l[i] = luma(pixels[i]);
  for_each_pixel_xy(pixels, w, h, [&](Rgbf& c, int x, int y) {
    float sum = 0.0f;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) sum += KERNEL[dy + 1][dx + 1] * sample_map(l, w, h, x + dx, y + dy);
    }
    const float e = clamp01(0.5f + 0.12f * sum);
    c = blend_rgb(c, Rgbf{e, e, e}, m);
  });
}

void apply_halftone(PixelBuffer& pixels, int w, int h, float strength) {
  const float s = std::min(strength, 1.0f);
  const int cell = static_cast<int>(clampf(std::round(8.0f * s + 4.0f), 4.0f, 12.0f));
  const float weight = s * 0.85f;
  // Each cell reads and writes only its own pixels, so the means are taken before any is written.
  for_each_cell(w, h, cell, [&](int x0, int y0, int x1, int y1) {
    const CellMean mean = cell_mean(pixels, w, x0, y0, x1, y1);
    const Rgbf ink{mean.color.r * 0.15f, mean.color.g * 0.15f, mean.color.b * 0.15f};
    const float radius = clamp01(1.0f - mean.luma) * static_cast<float>(cell) * 0.5f;
    const float cx = static_cast<float>(x0) + static_cast<float>(x1 - x0) * 0.5f;
    const float cy = static_cast<float>(y0) + static_cast<float>(y1 - y0) * 0.5f;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        Rgbf& p = pixels[static_cast<std::size_t>(y) * w + x];
        const float dx = static_cast<float>(x) + 0.5f - cx;
        const float dy = static_cast<float>(y) + 0.5f - cy;
        const bool inked = radius >= std::sqrt(dx * dx + dy * dy);
        p = blend_rgb(p, inked ? ink : Rgbf{1.0f, 1.0f, 1.0f}, weight);
      }
    }
  });
}

void apply_stipple(PixelBuffer& pixels, int w, int h, float strength) {
  static constexpr int BAYER[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  const float weight = std::min(strength, 1.0f) * 0.8f;
  // Every pixel reads only itself, so the live buffer is its own snapshot.
  for_each_pixel_xy(pixels, w, h, [&](Rgbf& c, int x, int y) {
    const float threshold = (static_cast<float>(BAYER[(y % 4) * 4 + (x % 4)]) + 0.5f) * 0.0625f;
    const float t = threshold < luma(c) ? 1.0f : 0.0f;
    c = blend_rgb(c, Rgbf{t, t, t}, weight);
  });
}

void apply_glitch(PixelBuffer& pixels, int w, int h, float strength) {
  const float g = std::min(strength, 1.0f);
  const int band = std::max(static_cast<int>(std::round(10.0f * g + 2.0f)), 1);
  const float max_shift = std::round(14.0f * g);
  const float darkening = g * 0.12f;
  for_each_band(h, 8, [&](int y0, int y1) {
    std::vector<Rgbf> row(static_cast<std::size_t>(w));
    for (int y = y0; y < y1; ++y) {
      Rgbf* live = &pixels[static_cast<std::size_t>(y) * w];
      std::copy(live, live + w, row.begin());
      const float n = pseudo_noise_2d(static_cast<std::uint32_t>(y / band), 0, 71);
      const int red_shift = static_cast<int>(std::round((2.0f * n - 1.0f) * max_shift));
      const int blue_shift = static_cast<int>(std::round((2.0f * (1.0f - n) - 1.0f) * max_shift));
      const float factor = 1.0f - static_cast<float>(y % 2) * darkening;
      for (int x = 0; x < w; ++x) {
        live[x] = {clamp01(row[static_cast<std::size_t>(clamp_coord(x + red_shift, w))].r * factor),
                   clamp01(row[static_cast<std::size_t>(x)].g * factor),
                   clamp01(row[static_cast<std::size_t>(clamp_coord(x + blue_shift, w))].b * factor)};
      }
    }
  });
}

}  // namespace quib
