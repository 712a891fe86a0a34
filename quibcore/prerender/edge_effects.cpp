#include "quibcore/prerender/edge_effects.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/edge_map.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/outline_simd.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"
#include "quibcore/prerender/toon_pixels.h"
#include "quibcore/util/worker_pool.h"

namespace quib {
namespace {

FloatMap edge_map_of_pixels(const PixelBuffer& pixels, int w, int h, EdgeMode mode) {
  std::vector<std::uint8_t> bytes(pixels.size() * 4, 0);
  write_pixels_to_rgba(bytes, pixels);
  return edge_map_rgba(w, h, bytes, mode);
}

using simd::Int4;
using simd::Vec4;

// Calls four(x) on groups of four columns covering [x, end) when that holds at least four, the last
// group overlapping the one before it, and returns the first column left over. For steps that
// write a column from inputs they do not change, so a column written twice gets the same value.
template <class Four>
int in_fours(int x, int end, const Four& four) {
  if (end - x < 4) {
    return x;
  }
  for (; x + 4 <= end; x += 4) four(x);
  if (x < end) four(end - 4);
  return end;
}

// Step 5 for columns [x0, x1) of row y into `out`: row_at(y) gives the strong values of row y
// (0 <= y < h).
template <class RowAt>
void drop_isolated_range(const RowAt& row_at, float* out, int w, int h, int y, int x0, int x1) {
  // Clamped sampling: a border pixel may count itself.
  const float* above = row_at(clamp_coord(y - 1, h));
  const float* mid = row_at(y);
  const float* below = row_at(clamp_coord(y + 1, h));
  auto one = [&](int x) {
    if (!(mid[x] > 0.0f)) {
      out[x] = 0.0f;
      return;
    }
    int neighbours = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = clamp_coord(x + dx, w);
      neighbours += (above[cx] > 0.0f) + (below[cx] > 0.0f) + (dx != 0 && mid[cx] > 0.0f);
    }
    out[x] = neighbours >= 2 ? mid[x] : 0.0f;
  };
  int x = x0;
  if (x == 0 && x < x1) one(x++);
  // Away from the side borders four pixels at a time; a true comparison counts -1.
  const Vec4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Int4 two = {-2, -2, -2, -2};
  x = in_fours(x, std::min(x1, w - 1), [&](int at) {
    const Int4 count = (simd::load4(above + at - 1) > zero) + (simd::load4(above + at) > zero) +
                       (simd::load4(above + at + 1) > zero) + (simd::load4(mid + at - 1) > zero) +
                       (simd::load4(mid + at + 1) > zero) + (simd::load4(below + at - 1) > zero) +
                       (simd::load4(below + at) > zero) + (simd::load4(below + at + 1) > zero);
    const Vec4 m = simd::load4(mid + at);
    simd::store4(out + at, ((m > zero) & (count <= two)) ? m : zero);
  });
  for (; x < x1; ++x) one(x);
}

}  // namespace

// Step 5 of the outline pass: a strong pixel survives only with at least two strong neighbours.
FloatMap drop_isolated(const FloatMap& strong, int w, int h) {
  FloatMap kept(strong.size());
  const std::size_t uw = static_cast<std::size_t>(w);
  for_each_band(h, 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      drop_isolated_range([&](int r) { return &strong[static_cast<std::size_t>(r) * uw]; }, &kept[y * uw], w, h,
                          y, 0, w);
  });
  return kept;
}

namespace {

constexpr float SPREAD_WEIGHT[3][3] = {{0.48f, 0.74f, 0.48f}, {0.74f, 1.0f, 0.74f}, {0.48f, 0.74f, 0.48f}};

// Step 6 gathered at one pixel: the largest k·weight that any kept pixel sends to (x, y), where the
// pixel at q sends k·W[d] to clamp(q + d). Gathering instead of scattering lets rows run in parallel;
// the maximum of the same products does not depend on the order. Kept values are never negative.
// kept_row(y) gives the kept values of row y.
template <class RowAt>
float spread_at(const RowAt& kept_row, int w, int h, int x, int y) {
  float best = 0.0f;
  if (x > 0 && x < w - 1 && y > 0 && y < h - 1) {
    for (int dy = -1; dy <= 1; ++dy) {
      const float* row = kept_row(y + dy) + x;
      for (int dx = -1; dx <= 1; ++dx) best = std::max(best, row[dx] * SPREAD_WEIGHT[1 - dy][1 - dx]);
    }
    return best;
  }
  for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, h - 1); ++qy) {
    const float* row = kept_row(qy);
    for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, w - 1); ++qx) {
      const float k = row[qx];
      if (!(k > 0.0f)) continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (clamp_coord(qx + dx, w) == x && clamp_coord(qy + dy, h) == y) {
            best = std::max(best, k * SPREAD_WEIGHT[dy + 1][dx + 1]);
          }
        }
      }
    }
  }
  return best;
}

// spread_at for columns [x0, x1) of row y into `out`; away from the border four pixels at a time.
template <class RowAt>
void spread_range(const RowAt& kept_row, int w, int h, int y, float* out, int x0, int x1) {
  int x = x0;
  if (y > 0 && y < h - 1) {
    if (x == 0 && x < x1) {
      out[0] = spread_at(kept_row, w, h, 0, y);
      x = 1;
    }
    const float* rows[3] = {kept_row(y - 1), kept_row(y), kept_row(y + 1)};
    const Vec4 diagonal = {SPREAD_WEIGHT[0][0], SPREAD_WEIGHT[0][0], SPREAD_WEIGHT[0][0],
                           SPREAD_WEIGHT[0][0]};
    const Vec4 side = {SPREAD_WEIGHT[0][1], SPREAD_WEIGHT[0][1], SPREAD_WEIGHT[0][1], SPREAD_WEIGHT[0][1]};
    const Vec4 centre = {SPREAD_WEIGHT[1][1], SPREAD_WEIGHT[1][1], SPREAD_WEIGHT[1][1], SPREAD_WEIGHT[1][1]};
    x = in_fours(x, std::min(x1, w - 1), [&](int at) {
      const float* a = rows[0] + at;
      const float* m = rows[1] + at;
      const float* b = rows[2] + at;
      Vec4 best = {0.0f, 0.0f, 0.0f, 0.0f};
      best = simd::max4(best, simd::load4(a - 1) * diagonal);
      best = simd::max4(best, simd::load4(a) * side);
      best = simd::max4(best, simd::load4(a + 1) * diagonal);
      best = simd::max4(best, simd::load4(m - 1) * side);
      best = simd::max4(best, simd::load4(m) * centre);
      best = simd::max4(best, simd::load4(m + 1) * side);
      best = simd::max4(best, simd::load4(b - 1) * diagonal);
      best = simd::max4(best, simd::load4(b) * side);
      best = simd::max4(best, simd::load4(b + 1) * diagonal);
      simd::store4(out + at, best);
    });
  }
  for (; x < x1; ++x) out[x] = spread_at(kept_row, w, h, x, y);
}

}  // namespace

// Step 6: every kept pixel raises its clamped 3x3 neighbourhood to k·weight.
FloatMap spread_outline(const FloatMap& kept, int w, int h) {
  FloatMap out(kept.size());
  const std::size_t uw = static_cast<std::size_t>(w);
  auto kept_row = [&](int y) { return &kept[static_cast<std::size_t>(y) * uw]; };
  for_each_band(h, 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) spread_range(kept_row, w, h, y, &out[static_cast<std::size_t>(y) * uw], 0, w);
  });
  return out;
}

void apply_edge_detect(PixelBuffer& pixels, int w, int h, EdgeMode mode, float strength) {
  const float s = std::min(strength, 1.0f);
  const FloatMap e = edge_map_of_pixels(pixels, w, h, mode);
  for_each_pixel_range(pixels.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const float sheet = 1.0f - clamp01(e[i]);
      pixels[i] = blend_rgb(pixels[i], Rgbf{sheet, sheet, sheet}, 0.9f * s);
    }
  });
}

void apply_toon(PixelBuffer& pixels, int w, int h, int levels, float edge_strength) {
  const float k = static_cast<float>(std::max(levels, 2) - 1);
  for_each_pixel_range(pixels.size(), [&](std::size_t begin, std::size_t end) {
    toon_posterize(&pixels[begin], end - begin, k);
  });
  const float t = clamp01(edge_strength);
  if (!(t > 0.0f)) {
    return;
  }
  FloatMap e = edge_map_of_pixels(pixels, w, h, EdgeMode::XDoG);
  for_each_pixel_range(pixels.size(), [&](std::size_t begin, std::size_t end) {
    toon_ink(&pixels[begin], &e[begin], end - begin, t);
  });
}

namespace {

// Strong values (step 4) of columns [x0, x1) of the raw edge map row `raw`. Most pixels lie below
// the threshold; only the others pay for the power.
void strong_range(const float* raw, float* out, int x0, int x1, float peak, float threshold, float headroom) {
  const Vec4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 peak4 = {peak, peak, peak, peak};
  const Vec4 t4 = {threshold, threshold, threshold, threshold};
  const Vec4 room4 = {headroom, headroom, headroom, headroom};
  int x = in_fours(x0, x1, [&](int at) {
    const Vec4 v = simd::clamp01_4(simd::load4(raw + at) / peak4);
    simd::store4(out + at, v > t4 ? simd::clamp01_4((v - t4) / room4) : zero);
  });
  for (; x < x1; ++x) {
    const float e = normalized_edge(raw[x], peak);
    out[x] = e > threshold ? clamp01((e - threshold) / headroom) : 0.0f;
  }
  // Above the threshold the base is positive (v − T is exact), below it is 0.
  pow_where_positive(out + x0, static_cast<std::size_t>(x1 - x0), 1.22f);
}

// The factors 1 − a^0.95 of the darkening (step 7) for a row of spread values, in place; untouched
// pixels get exactly 1, which gives every byte back unchanged.
void darken_factors(float* f, int w, float s) {
  const Vec4 c = {0.88f, 0.88f, 0.88f, 0.88f};
  const Vec4 s4 = {s, s, s, s};
  int x = 0;
  for (; x + 4 <= w; x += 4) simd::store4(f + x, simd::clamp01_4(simd::load4(f + x) * c * s4));
  for (; x < w; ++x) f[x] = clamp01(f[x] * 0.88f * s);
  // A power that underflows to 0 gives the factor 1, as a = 0 does.
  pow_where_positive(f, static_cast<std::size_t>(w), 0.95f);
  const Vec4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  for (x = 0; x + 4 <= w; x += 4) {
    const Vec4 a = simd::load4(f + x);
    simd::store4(f + x, a > zero ? one - a : one);
  }
  for (; x < w; ++x) f[x] = f[x] > 0.0f ? 1.0f - f[x] : 1.0f;
}

// Multiplies the colour bytes of a row of pixels by their factors, rounding half away from zero;
// alpha stays. byte·f lies in 0..255, where the rounding is the truncation plus the half test.
void darken_bytes(std::uint8_t* row, const float* factor, int w) {
  int x = 0;
  // Four pixels at a time, each pixel's bytes as one 32-bit lane.
  const Int4 low_byte = {0xFF, 0xFF, 0xFF, 0xFF};
  for (; std::endian::native == std::endian::little && x + 4 <= w; x += 4) {
    std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
    Int4 px;
    std::memcpy(&px, p, sizeof px);
    const Vec4 f = simd::load4(factor + x);
    auto channel = [&](int shift) {
      const Vec4 v = __builtin_convertvector((px >> shift) & low_byte, Vec4) * f;
      return simd::round_non_negative4(v) << shift;
    };
    const Int4 alpha = px & ~(low_byte | (low_byte << 8) | (low_byte << 16));
    px = channel(0) | channel(8) | channel(16) | alpha;
    std::memcpy(p, &px, sizeof px);
  }
  for (; x < w; ++x) {
    const float f = factor[x];
    std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
    for (int c = 0; c < 3; ++c) {
      const float v = static_cast<float>(p[c]) * f;
      const int t = static_cast<int>(v);
      p[c] = static_cast<std::uint8_t>(t + (v - static_cast<float>(t) >= 0.5f ? 1 : 0));
    }
  }
}

// The smallest raw value whose normalised value lies above `threshold` (below 1, so `peak` is one):
// a block holds a pixel above the threshold exactly when its largest raw value reaches this.
float smallest_raw_above(float threshold, float peak) {
  // Normalising is monotone, and so are the bit patterns of non-negative floats.
  std::uint32_t below = 0;
  std::uint32_t above = std::bit_cast<std::uint32_t>(peak);
  while (above - below > 1) {
    const std::uint32_t mid = below + (above - below) / 2;
    (normalized_edge(std::bit_cast<float>(mid), peak) > threshold ? above : below) = mid;
  }
  return std::bit_cast<float>(above);
}

// Calls fn(b0, b1) for each run of consecutive blocks b in [0, blocks) where live(b) holds.
template <class Live, class Fn>
void for_each_run(int blocks, const Live& live, const Fn& fn) {
  for (int b = 0; b < blocks;) {
    if (!live(b)) {
      ++b;
      continue;
    }
    int end = b + 1;
    while (end < blocks && live(end)) ++end;
    fn(b, end);
    b = end;
  }
}

// The raw edge map of the pass with its peak and the largest raw value of every block.
struct OutlineMap {
  const float* raw = nullptr;
  float peak = 0.0f;
  const float* block_max = nullptr;
  int w = 0, h = 0;
};

// Steps 4 to 7 of the outline pass in one banded sweep that visits only the blocks where a pixel
// lies above the threshold and the pixels next to them: elsewhere no pixel is strong, so the
// spread is 0 and the factor 1, which leaves the bytes as they are. Each band keeps three rows of
// strong values and three rows of kept values in rings, made as the spread first asks for them and
// zero outside their row's live blocks.
void darken_outline(const OutlineMap& map, float threshold, float s, std::span<std::uint8_t> rgba) {
  const int w = map.w, h = map.h;
  const int blocks = (w + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  const float headroom = std::max(1.0f - threshold, 0.001f);
  const float limit = smallest_raw_above(threshold, map.peak);
  const std::size_t uw = static_cast<std::size_t>(w);
  auto maxima = [&](int y) { return map.block_max + static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks); };
  // Calls fn(x0, x1) for the column runs of row y's live blocks.
  auto for_each_live_span = [&](int y, const auto& fn) {
    const float* m = maxima(y);
    for_each_run(blocks, [&](int b) { return m[b] >= limit; },
                 [&](int b0, int b1) { fn(b0 * OUTLINE_BLOCK, std::min(b1 * OUTLINE_BLOCK, w)); });
  };
  // Every band's rings are taken before the first byte changes, so running out of memory leaves
  // the pixels as they were: callers that darken their only copy rely on that. Which slice a band
  // gets does not matter; each starts from zeros.
  constexpr std::size_t RING_ROWS = 7;
  const std::size_t slices = static_cast<std::size_t>(std::clamp(h / 8, 1, prerender_worker_count()));
  std::vector<float> all_rings(slices * RING_ROWS * uw, 0.0f);
  std::atomic<std::size_t> next_slice{0};
  for_each_band(h, 8, [&](int y0, int y1) {
    const std::size_t slice = next_slice.fetch_add(1);
    // for_each_band makes as many bands as that; more only when the worker count was raised meanwhile.
    std::vector<float> own_rings(slice < slices ? 0 : RING_ROWS * uw, 0.0f);
    float* rings = slice < slices ? all_rings.data() + slice * RING_ROWS * uw : own_rings.data();
    int held[6] = {-1, -1, -1, -1, -1, -1};
    // Ring `ring` made to hold row y; fill(row, x0, x1) writes the live spans.
    auto ring_row = [&](int ring, int y, const auto& fill) {
      float* row = &rings[static_cast<std::size_t>(ring) * uw];
      if (held[ring] != y) {
        if (held[ring] >= 0) {
          for_each_live_span(held[ring], [&](int x0, int x1) { std::fill(row + x0, row + x1, 0.0f); });
        }
        held[ring] = y;
        for_each_live_span(y, [&](int x0, int x1) { fill(row, x0, x1); });
      }
      return static_cast<const float*>(row);
    };
    auto strong_at = [&](int y) {
      return ring_row(y % 3, y, [&](float* row, int x0, int x1) {
        strong_range(map.raw + static_cast<std::size_t>(y) * uw, row, x0, x1, map.peak, threshold, headroom);
      });
    };
    auto kept_at = [&](int y) {
      return ring_row(3 + y % 3, y,
                      [&](float* row, int x0, int x1) { drop_isolated_range(strong_at, row, w, h, y, x0, x1); });
    };
    float* factor = &rings[6 * uw];
    for (int y = y0; y < y1; ++y) {
      const float* near[3] = {maxima(clamp_coord(y - 1, h)), maxima(y), maxima(clamp_coord(y + 1, h))};
      auto live = [&](int b) { return std::max(std::max(near[0][b], near[1][b]), near[2][b]) >= limit; };
      // A kept pixel reaches one column beyond its block; runs lie at least a block apart, so the
      // widened spans never overlap and no byte is darkened twice.
      for_each_run(blocks, live, [&](int b0, int b1) {
        const int x0 = std::max(b0 * OUTLINE_BLOCK - 1, 0);
        const int x1 = std::min(b1 * OUTLINE_BLOCK + 1, w);
        spread_range(kept_at, w, h, y, factor, x0, x1);
        darken_factors(factor + x0, x1 - x0, s);
        darken_bytes(&rgba[(static_cast<std::size_t>(y) * uw + static_cast<std::size_t>(x0)) * 4], factor + x0,
                     x1 - x0);
      });
    }
  });
}

bool outline_active(EdgeMode mode, float strength) {
  return mode != EdgeMode::None && clampf(strength, 0.0f, 2.0f) > 0.0f;
}

// Maps smaller than this are summed on one thread: the split costs a sample of the map and a
// pass over the guesses.
constexpr std::size_t SPLIT_SUMS_PIXELS = std::size_t{1} << 18;

// Steps 3 to 7 of the outline pass from the raw edge map into the pixels `target()` gives: the
// image itself, or a fresh copy of the source that it makes. While one thread adds the serial sums
// that set the threshold (taking the block maxima from the same read of the map), another runs
// `target`.
void outline_from_map(const float* raw, float peak, const std::function<std::span<std::uint8_t>()>& target,
                      int w, int h, float strength) {
  const float s = clampf(strength, 0.0f, 2.0f);
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // A map whose peak is too small to be scaled stays below 0.00001, far under the lowest
  // threshold 0.4: no pixel can be strong, so the bytes stay as they are.
  const bool scaled = peak > 0.00001f;
  const std::size_t blocks = static_cast<std::size_t>((w + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK);
  const box_stream::Plane block_max = box_stream::make_plane(scaled ? blocks * static_cast<std::size_t>(h) : 0);
  EdgeSums sums;
  std::span<std::uint8_t> pixels;
  if (scaled && count >= SPLIT_SUMS_PIXELS && prerender_worker_count() > 1) {
    // The second thread sums the second half of the map as well, once `target` is done.
    SplitEdgeScan scan(raw, w, h, peak, block_max.get());
    run_parallel_tasks(2, 2, [&](int task) {
      if (task == 0) {
        scan.first_part();
      } else {
        pixels = target();
        scan.second_part();
      }
    });
    sums = scan.finish();
  } else {
    run_parallel_tasks(2, prerender_worker_count(), [&](int task) {
      if (task == 0) {
        if (scaled) sums = scan_edge_map(raw, w, h, peak, block_max.get());
      } else {
        pixels = target();
      }
    });
  }
  if (!scaled) {
    return;
  }
  const float n = static_cast<float>(std::max<std::size_t>(count, 1));
  const float mean = sums.sum / n;
  const float variance = std::max(sums.sum_sq / n - mean * mean, 0.0f);
  const float threshold = clampf(mean + 1.55f * std::sqrt(variance), 0.4f, 0.96f);
  darken_outline({raw, peak, block_max.get(), w, h}, threshold, s, pixels);
}

// From this many pixels on, a fresh result is copied on a thread of its own from the start of the
// pass: the copy is mostly the page faults of its new pages, which would otherwise hold up the
// step after the edge map while the other core waits.
constexpr std::size_t EARLY_COPY_PIXELS = std::size_t{4} << 20;

void outline(std::span<const std::uint8_t> source, PixelBytes* fresh, std::span<std::uint8_t> in_place, int w,
             int h, EdgeMode mode, float strength) {
  auto copy_source = [source, fresh] { fresh->assign(source.begin(), source.end()); };
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::exception_ptr copy_failed;
  // Joined on the way out, also when the edge map fails.
  std::jthread copier;
  if (fresh != nullptr && count >= EARLY_COPY_PIXELS && prerender_worker_count() > 1) {
    try {
      copier = std::jthread([&] {
        try {
          copy_source();
        } catch (...) {
          copy_failed = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: the copy is made later, on the pool.
    }
  }
  const RawEdgeMap raw = edge_map_unscaled(w, h, source, mode);
  outline_from_map(
      raw.map.get(), raw.peak,
      [&] {
        if (fresh == nullptr) return in_place;
        if (copier.joinable()) {
          copier.join();
          if (copy_failed) std::rethrow_exception(copy_failed);
        } else {
          copy_source();
        }
        return std::span<std::uint8_t>(*fresh);
      },
      w, h, strength);
}

}  // namespace

void apply_edge_outline(std::span<std::uint8_t> rgba, int w, int h, EdgeMode mode, float strength) {
  if (outline_active(mode, strength)) {
    outline(rgba, nullptr, rgba, w, h, mode, strength);
  }
}

void apply_edge_outline_from_map(std::span<std::uint8_t> rgba, int w, int h, std::span<const float> raw, float peak,
                                 float strength) {
  assert(raw.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) && "one raw value per pixel");
  if (clampf(strength, 0.0f, 2.0f) > 0.0f) {
    outline_from_map(
        raw.data(), peak, [rgba] { return rgba; }, w, h, strength);
  }
}

PixelBytes edge_outlined_copy(std::span<const std::uint8_t> rgba, int w, int h, EdgeMode mode,
                              float strength) {
  if (!outline_active(mode, strength)) {
    return {rgba.begin(), rgba.end()};
  }
  PixelBytes out;
  outline(rgba, &out, {}, w, h, mode, strength);
  return out;
}

}  // namespace quib
