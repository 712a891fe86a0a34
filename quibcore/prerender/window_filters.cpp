#include "quibcore/prerender/window_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

const float* row_floats(const PixelBuffer& pixels, int w, int y) {
  return &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)].r;
}

// Clamped x of the window columns x - r .. x + r, times `scale`, for every x of a row.
std::vector<int> clamped_columns(int w, int r, int scale) {
  std::vector<int> columns(static_cast<std::size_t>(w) * (2 * r + 1));
  for (int x = 0; x < w; ++x) {
    for (int d = -r; d <= r; ++d) {
      columns[static_cast<std::size_t>(x) * (2 * r + 1) + (d + r)] = clamp_coord(x + d, w) * scale;
    }
  }
  return columns;
}

}  // namespace

PixelBuffer median_filter(const PixelBuffer& pixels, int w, int h, int r) {
  r = std::clamp(r, 0, 4);
  PixelBuffer out(pixels.size());
  const int side = 2 * r + 1;
  const std::vector<int> columns = clamped_columns(w, r, 3);
  for_each_band(h, 4, [&](int y0, int y1) {
    std::array<const float*, 9> rows{};
    std::array<float, 81> window{};
    const std::size_t middle = static_cast<std::size_t>(side * side / 2);
    for (int y = y0; y < y1; ++y) {
      for (int d = -r; d <= r; ++d) rows[static_cast<std::size_t>(d + r)] = row_floats(pixels, w, clamp_coord(y + d, h));
      float* o = &out[static_cast<std::size_t>(y) * w].r;
      for (int x = 0; x < w; ++x) {
        const int* cols = &columns[static_cast<std::size_t>(x) * side];
        for (int c = 0; c < 3; ++c) {
          std::size_t n = 0;
          for (int j = 0; j < side; ++j) {
            const float* row = rows[static_cast<std::size_t>(j)] + c;
            for (int i = 0; i < side; ++i) window[n++] = row[cols[i]];
          }
          std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(middle),
                           window.begin() + static_cast<std::ptrdiff_t>(n));
          o[x * 3 + c] = window[middle];
        }
      }
    }
  });
  return out;
}

PixelBuffer blur_pixels_bilateral(const PixelBuffer& pixels, int w, int h, int radius, float strength) {
  const int r = std::clamp(radius, 1, 3);
  const float sigma_s = static_cast<float>(r);
  const float sigma_r = std::max(strength * 0.22f + 0.08f, 0.01f);
  const float spatial_den = 2.0f * (sigma_s * sigma_s);
  const float range_den = 2.0f * (sigma_r * sigma_r);
  const int side = 2 * r + 1;
  // The spatial factor depends only on the offset.
  std::array<float, 49> spatial{};
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      spatial[static_cast<std::size_t>((dy + r) * side + (dx + r))] =
          std::exp(-static_cast<float>(dx * dx + dy * dy) / spatial_den);
    }
  }
  const std::vector<int> columns = clamped_columns(w, r, 1);
  PixelBuffer out(pixels.size());
  for_each_band(h, 4, [&](int y0, int y1) {
    std::array<const Rgbf*, 7> rows{};
    for (int y = y0; y < y1; ++y) {
      for (int d = -r; d <= r; ++d) {
        rows[static_cast<std::size_t>(d + r)] = &pixels[static_cast<std::size_t>(clamp_coord(y + d, h)) * w];
      }
      for (int x = 0; x < w; ++x) {
        const Rgbf p = pixels[static_cast<std::size_t>(y) * w + x];
        const int* cols = &columns[static_cast<std::size_t>(x) * side];
        float sr = 0.0f, sg = 0.0f, sb = 0.0f, total = 0.0f;
        for (int j = 0; j < side; ++j) {
          const Rgbf* row = rows[static_cast<std::size_t>(j)];
          for (int i = 0; i < side; ++i) {
            const Rgbf n = row[cols[i]];
            const float d = rgb_distance(p, n);
            const float weight = spatial[static_cast<std::size_t>(j * side + i)] * std::exp(-(d * d) / range_den);
            sr += weight * n.r;
            sg += weight * n.g;
            sb += weight * n.b;
            total += weight;
          }
        }
        out[static_cast<std::size_t>(y) * w + x] = total > 0.0f ? Rgbf{sr / total, sg / total, sb / total} : p;
      }
    }
  });
  return out;
}

PixelBuffer motion_blur(const PixelBuffer& pixels, int w, int h, int r, float angle_deg) {
  const float theta = angle_deg * 0.017453292f;
  const float cos_t = std::cos(theta);
  const float sin_t = std::sin(theta);
  const int taps = 2 * r + 1;
  std::vector<float> weights(static_cast<std::size_t>(taps));
  float weight_sum = 0.0f;  // the same sum for every pixel
  for (int t = -r; t <= r; ++t) {
    const float weight = 1.0f - static_cast<float>(std::abs(t)) / static_cast<float>(r + 1);
    weights[static_cast<std::size_t>(t + r)] = weight;
    weight_sum += weight;
  }
  const float divisor = std::max(weight_sum, 0.0001f);
  const float max_x = static_cast<float>(w - 1);
  const float max_y = static_cast<float>(h - 1);
  PixelBuffer out(pixels.size());
  for_each_band(h, 4, [&](int y0, int y1) {
    std::vector<const Rgbf*> tap_rows(static_cast<std::size_t>(taps));
    for (int y = y0; y < y1; ++y) {
      for (int t = -r; t <= r; ++t) {
        // Clamping before rounding picks the same pixel and keeps a NaN angle in range.
        const float sy = std::round(clampf(static_cast<float>(y) + sin_t * static_cast<float>(t), 0.0f, max_y));
        tap_rows[static_cast<std::size_t>(t + r)] = &pixels[static_cast<std::size_t>(sy) * w];
      }
      for (int x = 0; x < w; ++x) {
        float sr = 0.0f, sg = 0.0f, sb = 0.0f;
        for (int t = -r; t <= r; ++t) {
          const float sx = std::round(clampf(static_cast<float>(x) + cos_t * static_cast<float>(t), 0.0f, max_x));
          const Rgbf n = tap_rows[static_cast<std::size_t>(t + r)][static_cast<std::size_t>(sx)];
          const float weight = weights[static_cast<std::size_t>(t + r)];
          sr += n.r * weight;
          sg += n.g * weight;
          sb += n.b * weight;
        }
        out[static_cast<std::size_t>(y) * w + x] = Rgbf{sr / divisor, sg / divisor, sb / divisor};
      }
    }
  });
  return out;
}

PixelBuffer morphology_pass(const PixelBuffer& pixels, int w, int h, int r, bool dilate) {
  r = std::max(r, 0);
  const float start = dilate ? 0.0f : 1.0f;
  PixelBuffer out(pixels.size());
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  for_each_band(h, 4, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* o = &out[static_cast<std::size_t>(y) * w].r;
      std::fill(o, o + stride, start);
      // Max and min are exact, so the diamond is walked offset by offset over whole rows.
      for (int dy = -r; dy <= r; ++dy) {
        const float* src = row_floats(pixels, w, clamp_coord(y + dy, h));
        const int reach = r - std::abs(dy);
        for (int dx = -reach; dx <= reach; ++dx) {
          const int lo = std::clamp(-dx, 0, w);
          const int hi = std::clamp(w - dx, lo, w);
          const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(dx) * 3;
          auto clamped_span = [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) {
              const float* s = src + static_cast<std::size_t>(clamp_coord(x + dx, w)) * 3;
              for (int c = 0; c < 3; ++c) {
                o[x * 3 + c] = dilate ? std::max(o[x * 3 + c], s[c]) : std::min(o[x * 3 + c], s[c]);
              }
            }
          };
          clamped_span(0, lo);
          const std::ptrdiff_t f0 = static_cast<std::ptrdiff_t>(lo) * 3;
          const std::ptrdiff_t f1 = static_cast<std::ptrdiff_t>(hi) * 3;
          if (dilate) {
            for (std::ptrdiff_t f = f0; f < f1; ++f) o[f] = std::max(o[f], src[f + shift]);
          } else {
            for (std::ptrdiff_t f = f0; f < f1; ++f) o[f] = std::min(o[f], src[f + shift]);
          }
          clamped_span(hi, w);
        }
      }
    }
  });
  return out;
}

}  // namespace quib
