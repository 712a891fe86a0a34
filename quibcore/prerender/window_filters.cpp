#include "quibcore/prerender/window_filters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

#if QUIB_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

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

// std::min and std::max lane by lane, with their exact choice on ties, for any vector width.
template <class V>
[[gnu::always_inline]] inline void sort2(V& a, V& b) {
  const V lo = b < a ? b : a;
  b = a < b ? b : a;
  a = lo;
}

// Median of nine values by a fixed exchange network, left in p[4]; it is one of the inputs, as a
// sort would give.
template <class T>
[[gnu::always_inline]] inline void median9_network(T p[9]) {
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
}

using Vec8 = float __attribute__((vector_size(32)));
using Vec16 = float __attribute__((vector_size(64)));

// Medians of the flat floats [f, n) of a row, in groups of the vector's width; returns where it
// stopped. rows[0..2] are the window's rows; the neighbours of a float are 3 floats away.
template <class V>
[[gnu::always_inline]] inline std::size_t median3_groups(const float* const rows[3], float* o, std::size_t f,
                                                         std::size_t n) {
  constexpr std::size_t L = sizeof(V) / sizeof(float);
  for (; f + L <= n; f += L) {
    V p[9];
    int k = 0;
    for (int j = 0; j < 3; ++j) {
      std::memcpy(&p[k++], rows[j] + f - 3, sizeof(V));
      std::memcpy(&p[k++], rows[j] + f, sizeof(V));
      std::memcpy(&p[k++], rows[j] + f + 3, sizeof(V));
    }
    median9_network(p);
    std::memcpy(o + f, &p[4], sizeof(V));
  }
  return f;
}

QUIB_TARGET_AVX2 std::size_t median3_groups_wide(const float* const rows[3], float* o, std::size_t f,
                                                 std::size_t n) {
  return median3_groups<Vec8>(rows, o, f, n);
}

__attribute__((target("avx512f"))) std::size_t median3_groups_widest(const float* const rows[3], float* o,
                                                                     std::size_t f, std::size_t n) {
  return median3_groups<Vec16>(rows, o, f, n);
}

// 3x3 median of the rows [y0, y1). Seen as flat float arrays, the window of every channel of every
// pixel away from the left and right edge is the three floats 3 apart in three rows, so neighbouring
// floats go through the network together, whatever their channels.
void median3_rows(const PixelBuffer& pixels, PixelBuffer& out, int w, int h, int y0, int y1) {
  const std::size_t flat = static_cast<std::size_t>(w) * 3;
  const bool widest = widest_vectors_enabled();
  const bool wide = wide_vectors_enabled();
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
      median9_network(p);
      o[f] = p[4];
    };
    const std::size_t inner_end = flat >= 6 ? flat - 3 : 0;
    std::size_t f = 0;
    for (; f < std::min<std::size_t>(3, flat); ++f) one(f);
    if (widest) {
      f = median3_groups_widest(rows, o, f, inner_end);
    } else if (wide) {
      f = median3_groups_wide(rows, o, f, inner_end);
    }
    f = median3_groups<simd::Vec4>(rows, o, f, inner_end);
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

// Low bits of a value's pattern, below its bin's key; a bin's values differ only there.
constexpr std::uint32_t LOW_MASK = (1u << KEY_SHIFT) - 1;

// Sums over the values in a bin of their low bits and of the squares of those: with the bin's
// count they name the value of a bin holding one value, and show when all of a bin's values are
// equal (count · Σl² = (Σl)² holds exactly then and only then), so no search is needed.
struct BinSums {
  std::uint32_t low = 0;
  std::uint32_t low_sq = 0;  // at most 81 · 4095², inside 32 bits
};

#if QUIB_HAVE_AVX2_PATHS
QUIB_AVX512_INTRINSICS_BEGIN
// The values of the window rows[j][first + 3i] (i, j < side ≤ 9) whose bin is `bin`, written to
// out in any order; returns their count. The window must lie inside the rows.
__attribute__((target("avx512f"))) std::size_t gather_bin_widest(const float* const* rows, int side,
                                                                 std::size_t first, std::uint32_t bin, float* out) {
  const __m512i index = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45);
  const auto lanes = static_cast<__mmask16>((1u << side) - 1);
  const __m512i key = _mm512_set1_epi32(static_cast<int>(bin));
  std::size_t count = 0;
  for (int j = 0; j < side; ++j) {
    const __m512 v = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes, index, rows[j] + first, 4);
    const __mmask16 in_bin =
        _mm512_mask_cmpeq_epi32_mask(lanes, _mm512_srli_epi32(_mm512_castps_si512(v), KEY_SHIFT), key);
    _mm512_mask_compressstoreu_ps(out + count, in_bin, v);
    count += static_cast<std::size_t>(__builtin_popcount(in_bin));
  }
  return count;
}
QUIB_AVX512_INTRINSICS_END
#endif

// Sliding-window median of one channel over rows [y0, y1), for values in [+0, 1]. A histogram of
// coarse bins follows the window column by column; the bin holding the middle rank is tracked
// as the window moves, and the exact value is then picked among the few window values in it.
void median_rows_by_histogram(const PixelBuffer& pixels, PixelBuffer& out, int w, int h, int r, int channel,
                              int y0, int y1) {
  const int side = 2 * r + 1;
  const int middle = side * side / 2;
  const std::size_t uw = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> hist(KEY_BINS, 0);
  std::vector<BinSums> sums(KEY_BINS);
  // Counts of blocks of bins, so the walk to the middle rank passes empty stretches (values a byte
  // step apart lie up to thousands of bins apart) a block at a time.
  constexpr std::uint32_t BLOCK_SHIFT = 6;
  constexpr std::uint32_t BLOCK_MASK = (1u << BLOCK_SHIFT) - 1;
  std::vector<std::uint16_t> block_count((KEY_BINS >> BLOCK_SHIFT) + 1, 0);
  std::vector<const float*> rows(static_cast<std::size_t>(side));
  std::vector<float> candidates(static_cast<std::size_t>(side * side) + 1);
  const std::vector<int> columns = clamped_columns(w, r, 3);
  const bool widest = widest_vectors_enabled();
  auto value = [&](int row, int x) {
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(clamp_coord(x, w)) * 3];
  };
  auto add = [&](std::uint32_t bits) {
    const std::uint32_t key = bits >> KEY_SHIFT;
    const std::uint32_t low = bits & LOW_MASK;
    ++hist[key];
    ++block_count[key >> BLOCK_SHIFT];
    sums[key].low += low;
    sums[key].low_sq += low * low;
    return key;
  };
  auto remove = [&](std::uint32_t bits) {
    const std::uint32_t key = bits >> KEY_SHIFT;
    const std::uint32_t low = bits & LOW_MASK;
    --hist[key];
    --block_count[key >> BLOCK_SHIFT];
    sums[key].low -= low;
    sums[key].low_sq -= low * low;
    return key;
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
      for (int dx = -r; dx <= r; ++dx) below += add(float_bits(value(j, dx))) < bin ? 1 : 0;
    }
    for (int x = 0; x < w; ++x) {
      if (x > 0) {
        for (int j = 0; j < side; ++j) {
          const std::uint32_t leave = remove(float_bits(value(j, x - r - 1)));
          const std::uint32_t enter = add(float_bits(value(j, x + r)));
          below += (enter < bin ? 1 : 0) - (leave < bin ? 1 : 0);
        }
      }
      // `below` counts the window values in bins under `bin`; a whole block is passed when the
      // bin-by-bin walk would pass all of it.
      while (below > middle) {
        if ((bin & BLOCK_MASK) == 0 && below - block_count[(bin >> BLOCK_SHIFT) - 1] > middle) {
          below -= block_count[(bin >> BLOCK_SHIFT) - 1];
          bin -= BLOCK_MASK + 1;
          continue;
        }
        --bin;
        below -= hist[bin];
      }
      while (below + hist[bin] <= middle) {
        if ((bin & BLOCK_MASK) == 0 && below + block_count[bin >> BLOCK_SHIFT] <= middle) {
          below += block_count[bin >> BLOCK_SHIFT];
          bin += BLOCK_MASK + 1;
          continue;
        }
        below += hist[bin];
        ++bin;
      }
      float& result = (&out[static_cast<std::size_t>(y) * uw + static_cast<std::size_t>(x)].r)[channel];
      const std::uint32_t n = hist[bin];
      const BinSums& in_bin = sums[bin];
      if (static_cast<std::uint64_t>(n) * in_bin.low_sq ==
          static_cast<std::uint64_t>(in_bin.low) * static_cast<std::uint64_t>(in_bin.low)) {
        // One value, or several equal ones: their low bits are the mean.
        result = std::bit_cast<float>((bin << KEY_SHIFT) | (in_bin.low / n));
        continue;
      }
      // Branch-free gathering of the window values that fall in the bin.
      const int* cols = &columns[static_cast<std::size_t>(x) * static_cast<std::size_t>(side)];
      std::size_t count = 0;
#if QUIB_HAVE_AVX2_PATHS
      if (widest && x >= r && x + r < w) {
        count = gather_bin_widest(rows.data(), side, static_cast<std::size_t>(x - r) * 3, bin, candidates.data());
      } else
#endif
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
      for (int dx = -r; dx <= r; ++dx) remove(float_bits(value(j, w - 1 + dx)));
    }
  }
}

// sums[f] += src[f] · weight for f in [0, n): one tap of the motion blur over a run of floats.
[[gnu::always_inline]] inline void add_weighted(float* sums, const float* src, float weight, std::size_t n) {
  for (std::size_t f = 0; f < n; ++f) sums[f] += src[f] * weight;
}
QUIB_TARGET_AVX2 void add_weighted_wide(float* sums, const float* src, float weight, std::size_t n) {
  add_weighted(sums, src, weight, n);
}
__attribute__((target("avx512f"))) void add_weighted_widest(float* sums, const float* src, float weight,
                                                            std::size_t n) {
  add_weighted(sums, src, weight, n);
}

constexpr int MOTION_BLOCK = 64;
constexpr int NO_SHIFT = std::numeric_limits<int>::min();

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
  // Where a tap's column is the pixel's own shifted by the same amount across a block of pixels,
  // the block's products for that tap are one run of flat floats; elsewhere each pixel looks its
  // column up. Either way each pixel's sums take the taps in order.
  const int blocks = (w + MOTION_BLOCK - 1) / MOTION_BLOCK;
  std::vector<int> block_shift(static_cast<std::size_t>(taps) * static_cast<std::size_t>(blocks), NO_SHIFT);
  for (int t = 0; t < taps; ++t) {
    const int* cols = &tap_columns[static_cast<std::size_t>(t) * static_cast<std::size_t>(w)];
    for (int b = 0; b < blocks; ++b) {
      const int x0 = b * MOTION_BLOCK;
      const int x1 = std::min(w, x0 + MOTION_BLOCK);
      const int shift = cols[x0] - x0;
      bool uniform = true;
      for (int x = x0; x < x1; ++x) uniform = uniform && cols[x] - x == shift;
      if (uniform) block_shift[static_cast<std::size_t>(t) * static_cast<std::size_t>(blocks) + b] = shift;
    }
  }
  const bool widest = widest_vectors_enabled();
  const bool wide = wide_vectors_enabled();
  PixelBuffer out(pixels.size());
  for_each_band(h, 4, [&](int y0, int y1) {
    std::vector<const Rgbf*> tap_rows(static_cast<std::size_t>(taps));
    float sums[3 * MOTION_BLOCK];
    for (int y = y0; y < y1; ++y) {
      for (int t = -r; t <= r; ++t) {
        const float sy =
            round_half_away(clampf(static_cast<float>(y) + sin_t * static_cast<float>(t), 0.0f, max_y));
        tap_rows[static_cast<std::size_t>(t + r)] = &pixels[static_cast<std::size_t>(sy) * w];
      }
      for (int b = 0; b < blocks; ++b) {
        const int x0 = b * MOTION_BLOCK;
        const int x1 = std::min(w, x0 + MOTION_BLOCK);
        const std::size_t flat = static_cast<std::size_t>(x1 - x0) * 3;
        std::fill(sums, sums + flat, 0.0f);
        for (int t = 0; t < taps; ++t) {
          const Rgbf* row = tap_rows[static_cast<std::size_t>(t)];
          const float weight = weights[static_cast<std::size_t>(t)];
          const int shift = block_shift[static_cast<std::size_t>(t) * static_cast<std::size_t>(blocks) + b];
          if (shift != NO_SHIFT) {
            const float* src = &row[x0 + shift].r;
            if (widest) {
              add_weighted_widest(sums, src, weight, flat);
            } else if (wide) {
              add_weighted_wide(sums, src, weight, flat);
            } else {
              add_weighted(sums, src, weight, flat);
            }
            continue;
          }
          const int* cols = &tap_columns[static_cast<std::size_t>(t) * static_cast<std::size_t>(w)];
          for (int x = x0; x < x1; ++x) {
            const Rgbf n = row[static_cast<std::size_t>(cols[x])];
            float* s = &sums[static_cast<std::size_t>(x - x0) * 3];
            s[0] += n.r * weight;
            s[1] += n.g * weight;
            s[2] += n.b * weight;
          }
        }
        float* o = &out[static_cast<std::size_t>(y) * w + x0].r;
        for (std::size_t f = 0; f < flat; ++f) o[f] = sums[f] / divisor;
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
