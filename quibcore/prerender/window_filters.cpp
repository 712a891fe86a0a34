#include "quibcore/prerender/window_filters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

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

void sort2(float& a, float& b) {
  const float lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

void sort2(simd::Vec4& a, simd::Vec4& b) {
  const simd::Vec4 lo = simd::min4(a, b);
  b = simd::max4(a, b);
  a = lo;
}

// Median of nine values by a fixed exchange network; it returns one of the inputs, as a sort would.
template <class T>
T median9(T p[9]) {
  sort2(p[1], p[2]);
  sort2(p[4], p[5]);
  sort2(p[7], p[8]);
  sort2(p[0], p[1]);
  sort2(p[3], p[4]);
  sort2(p[6], p[7]);
  sort2(p[1], p[2]);
  sort2(p[4], p[5]);
  sort2(p[7], p[8]);
  sort2(p[0], p[3]);
  sort2(p[5], p[8]);
  sort2(p[4], p[7]);
  sort2(p[3], p[6]);
  sort2(p[1], p[4]);
  sort2(p[2], p[5]);
  sort2(p[4], p[7]);
  sort2(p[4], p[2]);
  sort2(p[6], p[4]);
  sort2(p[4], p[2]);
  return p[4];
}

// 3x3 median of the rows [y0, y1). Seen as flat float arrays, the window of every channel of every
// pixel away from the left and right edge is the three floats 3 apart in three rows, so four
// neighbouring floats go through the network together, whatever their channels.
void median3_rows(const PixelBuffer& pixels, PixelBuffer& out, int w, int h, int y0, int y1) {
  const std::size_t flat = static_cast<std::size_t>(w) * 3;
  for (int y = y0; y < y1; ++y) {
    const float* rows[3] = {row_floats(pixels, w, clamp_coord(y - 1, h)), row_floats(pixels, w, y),
                            row_floats(pixels, w, clamp_coord(y + 1, h))};
    float* o = &out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)].r;
    auto one = [&](std::size_t f) {
      const int x = static_cast<int>(f / 3);
      const std::size_t c = f % 3;
      float p[9];
      int n = 0;
      for (const float* row : rows) {
        for (int dx = -1; dx <= 1; ++dx)
          p[n++] = row[static_cast<std::size_t>(clamp_coord(x + dx, w)) * 3 + c];
      }
      o[f] = median9(p);
    };
    const std::size_t inner_end = flat >= 6 ? flat - 3 : 0;
    std::size_t f = 0;
    for (; f < std::min<std::size_t>(3, flat); ++f) one(f);
    for (; f + 4 <= inner_end; f += 4) {
      simd::Vec4 p[9];
      int n = 0;
      for (const float* row : rows) {
        p[n++] = simd::load4(row + f - 3);
        p[n++] = simd::load4(row + f);
        p[n++] = simd::load4(row + f + 3);
      }
      simd::store4(o + f, median9(p));
    }
    for (; f < flat; ++f) one(f);
  }
}

// Order-preserving bin of a value in [+0, 1]: the top bits of its IEEE pattern.
constexpr std::uint32_t KEY_SHIFT = 12;
constexpr std::uint32_t ONE_BITS = 0x3F800000u;
constexpr std::size_t KEY_BINS = (ONE_BITS >> KEY_SHIFT) + 1;

std::uint32_t float_bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

bool all_in_unit_range(const PixelBuffer& pixels) {
  for (const Rgbf& p : pixels) {
    if (float_bits(p.r) > ONE_BITS || float_bits(p.g) > ONE_BITS || float_bits(p.b) > ONE_BITS) return false;
  }
  return true;
}

// Sliding-window median of one channel over rows [y0, y1), for values in [+0, 1]. A histogram of
// coarse bins follows the window column by column; the bin holding the middle rank is tracked
// as the window moves, and the exact value is then picked among the few window values in it.
void median_rows_by_histogram(const PixelBuffer& pixels, PixelBuffer& out, int w, int h, int r, int channel,
                              int y0, int y1) {
  const int side = 2 * r + 1;
  const int middle = side * side / 2;
  const std::size_t uw = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> hist(KEY_BINS, 0);
  // XOR of the bit patterns in each bin: a bin holding one value names it without a search.
  std::vector<std::uint32_t> pattern(KEY_BINS, 0);
  std::vector<const float*> rows(static_cast<std::size_t>(side));
  std::vector<float> candidates(static_cast<std::size_t>(side * side) + 1);
  const std::vector<int> columns = clamped_columns(w, r, 3);
  auto value = [&](int row, int x) {
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(clamp_coord(x, w)) * 3];
  };
  for (int y = y0; y < y1; ++y) {
    for (int d = -r; d <= r; ++d) {
      rows[static_cast<std::size_t>(d + r)] =
          &pixels[static_cast<std::size_t>(clamp_coord(y + d, h)) * uw].r + channel;
    }
    // First window; the tracked bin starts at the centre value's bin.
    std::uint32_t bin = float_bits(value(r, 0)) >> KEY_SHIFT;
    int below = 0;
    for (int j = 0; j < side; ++j) {
      for (int dx = -r; dx <= r; ++dx) {
        const std::uint32_t bits = float_bits(value(j, dx));
        const std::uint32_t key = bits >> KEY_SHIFT;
        ++hist[key];
        pattern[key] ^= bits;
        below += key < bin ? 1 : 0;
      }
    }
    for (int x = 0; x < w; ++x) {
      if (x > 0) {
        for (int j = 0; j < side; ++j) {
          const std::uint32_t leave_bits = float_bits(value(j, x - r - 1));
          const std::uint32_t enter_bits = float_bits(value(j, x + r));
          const std::uint32_t leave = leave_bits >> KEY_SHIFT;
          const std::uint32_t enter = enter_bits >> KEY_SHIFT;
          --hist[leave];
          pattern[leave] ^= leave_bits;
          ++hist[enter];
          pattern[enter] ^= enter_bits;
          below += (enter < bin ? 1 : 0) - (leave < bin ? 1 : 0);
        }
      }
      while (below > middle) {
        --bin;
        below -= hist[bin];
      }
      while (below + hist[bin] <= middle) {
        below += hist[bin];
        ++bin;
      }
      float& result = (&out[static_cast<std::size_t>(y) * uw + static_cast<std::size_t>(x)].r)[channel];
      if (hist[bin] == 1) {
        result = std::bit_cast<float>(pattern[bin]);
        continue;
      }
      // Branch-free gathering of the window values that fall in the bin.
      const int* cols = &columns[static_cast<std::size_t>(x) * static_cast<std::size_t>(side)];
      std::size_t count = 0;
      for (int j = 0; j < side; ++j) {
        const float* row = rows[static_cast<std::size_t>(j)];
        for (int i = 0; i < side; ++i) {
          const float v = row[cols[i]];
          candidates[count] = v;
          count += (float_bits(v) >> KEY_SHIFT) == bin ? 1 : 0;
        }
      }
      const auto rank = static_cast<std::ptrdiff_t>(middle - below);
      std::nth_element(candidates.begin(), candidates.begin() + rank,
                       candidates.begin() + static_cast<std::ptrdiff_t>(count));
      result = candidates[static_cast<std::size_t>(rank)];
    }
    // Empty the histogram for the next row.
    for (int j = 0; j < side; ++j) {
      for (int dx = -r; dx <= r; ++dx) {
        const std::uint32_t bits = float_bits(value(j, w - 1 + dx));
        --hist[bits >> KEY_SHIFT];
        pattern[bits >> KEY_SHIFT] ^= bits;
      }
    }
  }
}

// Weighted sums of one bilateral output row: for every pixel the taps are added in window order
// (rows of the window top to bottom, each left to right), the same order as a plain loop, while
// the sums stay in registers. tap_pixels[t] points at the tap's r plane (g and b follow `padded`
// floats apart), already shifted by the tap's column offset.
[[gnu::always_inline]] inline void accumulate_bilateral_body(const float* const* tap_weights,
                                                             const float* const* tap_pixels,
                                                             const float* spatial, int taps,
                                                             std::size_t padded, const Rgbf* row, Rgbf* o,
                                                             std::size_t uw) {
  std::size_t x = 0;
  for (; x + 4 <= uw; x += 4) {
    simd::Vec4 sr = {}, sg = {}, sb = {}, total = {};
    for (int t = 0; t < taps; ++t) {
      const float sp = spatial[t];
      const simd::Vec4 spv = {sp, sp, sp, sp};
      const float* n = tap_pixels[t] + x;
      const simd::Vec4 weight = spv * simd::load4(tap_weights[t] + x);
      sr = sr + weight * simd::load4(n);
      sg = sg + weight * simd::load4(n + padded);
      sb = sb + weight * simd::load4(n + 2 * padded);
      total = total + weight;
    }
    for (int l = 0; l < 4; ++l) {
      o[x + l] = total[l] > 0.0f ? Rgbf{sr[l] / total[l], sg[l] / total[l], sb[l] / total[l]} : row[x + l];
    }
  }
  for (; x < uw; ++x) {
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, total = 0.0f;
    for (int t = 0; t < taps; ++t) {
      const float weight = spatial[t] * tap_weights[t][x];
      const float* n = tap_pixels[t] + x;
      sr += weight * n[0];
      sg += weight * n[padded];
      sb += weight * n[2 * padded];
      total += weight;
    }
    o[x] = total > 0.0f ? Rgbf{sr / total, sg / total, sb / total} : row[x];
  }
}

QUIB_TARGET_AVX2 void accumulate_bilateral_wide(const float* const* tap_weights,
                                                const float* const* tap_pixels, const float* spatial,
                                                int taps, std::size_t padded, const Rgbf* row, Rgbf* o,
                                                std::size_t uw) {
  accumulate_bilateral_body(tap_weights, tap_pixels, spatial, taps, padded, row, o, uw);
}

void accumulate_bilateral_narrow(const float* const* tap_weights, const float* const* tap_pixels,
                                 const float* spatial, int taps, std::size_t padded, const Rgbf* row, Rgbf* o,
                                 std::size_t uw) {
  accumulate_bilateral_body(tap_weights, tap_pixels, spatial, taps, padded, row, o, uw);
}

void accumulate_bilateral_row(const float* const* tap_weights, const float* const* tap_pixels,
                              const float* spatial, int taps, std::size_t padded, const Rgbf* row, Rgbf* o,
                              std::size_t uw) {
  if (wide_vectors_enabled()) {
    accumulate_bilateral_wide(tap_weights, tap_pixels, spatial, taps, padded, row, o, uw);
  } else {
    accumulate_bilateral_narrow(tap_weights, tap_pixels, spatial, taps, padded, row, o, uw);
  }
}

}  // namespace

PixelBuffer median_filter(const PixelBuffer& pixels, int w, int h, int r) {
  r = std::clamp(r, 0, 4);
  PixelBuffer out(pixels.size());
  if (r == 1) {
    for_each_band(h, 4, [&](int y0, int y1) { median3_rows(pixels, out, w, h, y0, y1); });
    return out;
  }
  if (r >= 2 && all_in_unit_range(pixels)) {
    for_each_band(h, 4, [&](int y0, int y1) {
      for (int c = 0; c < 3; ++c) median_rows_by_histogram(pixels, out, w, h, r, c, y0, y1);
    });
    return out;
  }
  const int side = 2 * r + 1;
  const std::vector<int> columns = clamped_columns(w, r, 3);
  for_each_band(h, 4, [&](int y0, int y1) {
    std::array<const float*, 9> rows{};
    std::array<float, 81> window{};
    const std::size_t middle = static_cast<std::size_t>(side * side / 2);
    for (int y = y0; y < y1; ++y) {
      for (int d = -r; d <= r; ++d)
        rows[static_cast<std::size_t>(d + r)] = row_floats(pixels, w, clamp_coord(y + d, h));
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
  auto range_weight = [range_den](const Rgbf& a, const Rgbf& b) {
    const float d = rgb_distance(a, b);
    return std::exp(-(d * d) / range_den);
  };
  // The spatial factor depends only on the offset.
  std::array<float, 49> spatial{};
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      spatial[static_cast<std::size_t>((dy + r) * side + (dx + r))] =
          std::exp(-static_cast<float>(dx * dx + dy * dy) / spatial_den);
    }
  }
  // The range factor of a pair is symmetric, so it is computed once per pair: for the offsets
  // that point forward (down, or right on the same row), and looked up from the partner pixel's
  // row for the backward ones. Pairs that involve a clamped coordinate are computed directly.
  struct Offset {
    int dx, dy;
  };
  std::vector<Offset> forward;
  std::array<int, 49> forward_index{};
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (dy > 0 || (dy == 0 && dx > 0)) {
        forward_index[static_cast<std::size_t>((dy + r) * side + (dx + r))] =
            static_cast<int>(forward.size());
        forward.push_back({dx, dy});
      }
    }
  }
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (dy < 0 || (dy == 0 && dx < 0)) {
        forward_index[static_cast<std::size_t>((dy + r) * side + (dx + r))] =
            forward_index[static_cast<std::size_t>((-dy + r) * side + (-dx + r))];
      }
    }
  }
  const std::size_t per_row = forward.size() * static_cast<std::size_t>(w);
  const std::size_t uw = static_cast<std::size_t>(w);
  const std::size_t padded = uw + 2 * static_cast<std::size_t>(r);
  PixelBuffer out(pixels.size());
  for_each_band(h, 4, [&](int y0, int y1) {
    // The window's rows as separate r, g, b arrays padded by r replicated pixels on each side, so
    // the inner loops read neighbours at plain offsets and vectorise. Rows y − r .. y + r are
    // consecutive, so row % (2r + 1) gives each its own slot.
    const int slots = side;
    std::vector<float> planes(static_cast<std::size_t>(slots) * 3 * padded);
    std::vector<int> slot_row(static_cast<std::size_t>(slots), -1);
    auto planar = [&](int y) {
      const std::size_t slot = static_cast<std::size_t>(y % slots);
      float* base = &planes[slot * 3 * padded];
      if (slot_row[slot] != y) {
        slot_row[slot] = y;
        const Rgbf* src = &pixels[static_cast<std::size_t>(y) * uw];
        for (std::size_t j = 0; j < padded; ++j) {
          const Rgbf& p = src[clamp_coord(static_cast<int>(j) - r, w)];
          base[j] = p.r;
          base[padded + j] = p.g;
          base[2 * padded + j] = p.b;
        }
      }
      return base + r;  // column 0; the r, g, b arrays are `padded` floats apart
    };
    std::vector<float> arg(uw);
    // Ring of the last r + 1 rows of forward range factors.
    std::vector<float> ring(static_cast<std::size_t>(r + 1) * per_row);
    auto row_factors = [&](int y) { return &ring[static_cast<std::size_t>(y % (r + 1)) * per_row]; };
    auto fill = [&](int y) {
      float* f = row_factors(y);
      const float* a = planar(y);
      for (const Offset& o : forward) {
        const float* b = planar(clamp_coord(y + o.dy, h)) + o.dx;
        // rgb_distance(a, b) squared under the root, four at a time; then root, square and exponent.
        std::size_t x = 0;
        for (; x + 4 <= uw; x += 4) {
          const simd::Vec4 dr = simd::load4(a + x) - simd::load4(b + x);
          const simd::Vec4 dg = simd::load4(a + padded + x) - simd::load4(b + padded + x);
          const simd::Vec4 db = simd::load4(a + 2 * padded + x) - simd::load4(b + 2 * padded + x);
          simd::store4(f + x, 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db));
        }
        for (; x < uw; ++x) {
          const float dr = a[x] - b[x];
          const float dg = a[padded + x] - b[padded + x];
          const float db = a[2 * padded + x] - b[2 * padded + x];
          f[x] = 0.3f * (dr * dr) + 0.59f * (dg * dg) + 0.11f * (db * db);
        }
        // The exponent's argument four at a time (root, square and division are exact lane by
        // lane).
        const simd::Vec4 den = {range_den, range_den, range_den, range_den};
        for (x = 0; x + 4 <= uw; x += 4) {
          const simd::Vec4 sq = simd::load4(f + x);
          const simd::Vec4 d = simd::sqrt4(sq);
          simd::store4(arg.data() + x, -(d * d) / den);
        }
        for (; x < uw; ++x) {
          const float d = std::sqrt(f[x]);
          arg[x] = -(d * d) / range_den;
        }
        // Equal colours (flat areas) give exp(-0) = 1 like any other argument.
        exp_floats(arg.data(), f, uw);
        f += uw;
      }
    };
    for (int y = std::max(0, y0 - r); y < y0; ++y) fill(y);
    // Range factors of the backward taps, one row each; the forward taps read the ring.
    std::vector<float> backward(static_cast<std::size_t>(side * side) * uw);
    std::vector<float> ones(uw, 1.0f);  // exp(-0) of the centre tap
    std::vector<const float*> tap_weights(static_cast<std::size_t>(side * side));
    std::vector<const float*> tap_pixels(static_cast<std::size_t>(side * side));
    for (int y = y0; y < y1; ++y) {
      fill(y);
      const Rgbf* row = &pixels[static_cast<std::size_t>(y) * uw];
      for (int dy = -r; dy <= r; ++dy) {
        const int sy = y + dy;
        const Rgbf* nrow = &pixels[static_cast<std::size_t>(clamp_coord(sy, h)) * uw];
        const float* n = planar(clamp_coord(sy, h));
        for (int dx = -r; dx <= r; ++dx) {
          const std::size_t tap = static_cast<std::size_t>((dy + r) * side + (dx + r));
          const std::size_t k = static_cast<std::size_t>(forward_index[tap]);
          tap_pixels[tap] = n + dx;
          if (dx == 0 && dy == 0) {
            tap_weights[tap] = ones.data();
          } else if (dy > 0 || (dy == 0 && dx > 0)) {
            tap_weights[tap] = row_factors(y) + k * uw;
          } else {
            float* range = &backward[tap * uw];
            tap_weights[tap] = range;
            // The partner pixel's forward factor, where that pixel exists unclamped.
            const int lo = sy >= 0 ? std::clamp(-dx, 0, w) : w;
            const int hi = sy >= 0 ? std::clamp(w - dx, lo, w) : w;
            for (int x = 0; x < lo; ++x)
              range[static_cast<std::size_t>(x)] = range_weight(row[x], nrow[clamp_coord(x + dx, w)]);
            if (lo < hi) {
              const float* partner = row_factors(sy) + k * uw;
              std::copy(partner + lo + dx, partner + hi + dx, range + lo);
            }
            for (int x = hi; x < w; ++x)
              range[static_cast<std::size_t>(x)] = range_weight(row[x], nrow[clamp_coord(x + dx, w)]);
          }
        }
      }
      accumulate_bilateral_row(tap_weights.data(), tap_pixels.data(), spatial.data(), side * side, padded,
                               row, &out[static_cast<std::size_t>(y) * uw], uw);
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
  // The sampled column of tap t depends only on x and t, so it is worked out once for all rows.
  std::vector<int> tap_columns(static_cast<std::size_t>(taps) * static_cast<std::size_t>(w));
  for (int t = -r; t <= r; ++t) {
    int* cols = &tap_columns[static_cast<std::size_t>(t + r) * static_cast<std::size_t>(w)];
    for (int x = 0; x < w; ++x) {
      // Clamping before rounding picks the same pixel and keeps a NaN angle in range.
      cols[x] = static_cast<int>(
          round_half_away(clampf(static_cast<float>(x) + cos_t * static_cast<float>(t), 0.0f, max_x)));
    }
  }
  PixelBuffer out(pixels.size());
  for_each_band(h, 4, [&](int y0, int y1) {
    std::vector<const Rgbf*> tap_rows(static_cast<std::size_t>(taps));
    for (int y = y0; y < y1; ++y) {
      for (int t = -r; t <= r; ++t) {
        const float sy =
            round_half_away(clampf(static_cast<float>(y) + sin_t * static_cast<float>(t), 0.0f, max_y));
        tap_rows[static_cast<std::size_t>(t + r)] = &pixels[static_cast<std::size_t>(sy) * w];
      }
      for (int x = 0; x < w; ++x) {
        float sr = 0.0f, sg = 0.0f, sb = 0.0f;
        for (int t = 0; t < taps; ++t) {
          const std::size_t at =
              static_cast<std::size_t>(t) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
          const Rgbf n = tap_rows[static_cast<std::size_t>(t)][static_cast<std::size_t>(tap_columns[at])];
          const float weight = weights[static_cast<std::size_t>(t)];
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
