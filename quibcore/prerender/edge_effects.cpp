#include "quibcore/prerender/edge_effects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/edge_map.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"
#include "quibcore/util/worker_pool.h"

namespace quib {
namespace {

FloatMap edge_map_of_pixels(const PixelBuffer& pixels, int w, int h, EdgeMode mode) {
  std::vector<std::uint8_t> bytes(pixels.size() * 4, 0);
  write_pixels_to_rgba(bytes, pixels);
  return edge_map_rgba(w, h, bytes, mode);
}

}  // namespace

// Step 5 of the outline pass: a strong pixel survives only with at least two strong neighbours.
FloatMap drop_isolated(const FloatMap& strong, int w, int h) {
  FloatMap kept;
  drop_isolated_into(strong, kept, w, h);
  return kept;
}

namespace {

// Step 5 over rows [y0, y1): row_at(y) gives the strong values of row y (0 <= y < h).
template <class RowAt>
void drop_isolated_rows(const RowAt& row_at, float* kept, int w, int h, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    // Clamped sampling: a border pixel may count itself.
    const float* above = row_at(clamp_coord(y - 1, h));
    const float* mid = row_at(y);
    const float* below = row_at(clamp_coord(y + 1, h));
    float* out = kept + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      if (!(mid[x] > 0.0f)) {
        out[x] = 0.0f;
        continue;
      }
      int neighbours = 0;
      if (x > 0 && x < w - 1) {
        for (int d = -1; d <= 1; ++d) neighbours += (above[x + d] > 0.0f) + (below[x + d] > 0.0f);
        neighbours += (mid[x - 1] > 0.0f) + (mid[x + 1] > 0.0f);
      } else {
        for (int dx = -1; dx <= 1; ++dx) {
          const int cx = clamp_coord(x + dx, w);
          neighbours += (above[cx] > 0.0f) + (below[cx] > 0.0f) + (dx != 0 && mid[cx] > 0.0f);
        }
      }
      out[x] = neighbours >= 2 ? mid[x] : 0.0f;
    }
  }
}

}  // namespace

void drop_isolated_into(const FloatMap& strong, FloatMap& kept, int w, int h) {
  kept.resize(strong.size());
  const std::size_t uw = static_cast<std::size_t>(w);
  for_each_band(h, 8, [&](int y0, int y1) {
    drop_isolated_rows([&](int y) { return &strong[static_cast<std::size_t>(y) * uw]; }, kept.data(), w, h,
                       y0, y1);
  });
}

namespace {

constexpr float SPREAD_WEIGHT[3][3] = {{0.48f, 0.74f, 0.48f}, {0.74f, 1.0f, 0.74f}, {0.48f, 0.74f, 0.48f}};

// Step 6 gathered at one pixel: the largest k·weight that any kept pixel sends to (x, y), where the
// pixel at q sends k·W[d] to clamp(q + d). Gathering instead of scattering lets rows run in parallel;
// the maximum of the same products does not depend on the order. Kept values are never negative.
float spread_at(const float* kept, int w, int h, int x, int y) {
  const std::size_t i =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  float best = 0.0f;
  if (x > 0 && x < w - 1 && y > 0 && y < h - 1) {
    for (int dy = -1; dy <= 1; ++dy) {
      const float* row = &kept[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + dy * w)];
      for (int dx = -1; dx <= 1; ++dx) best = std::max(best, row[dx] * SPREAD_WEIGHT[1 - dy][1 - dx]);
    }
    return best;
  }
  for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, h - 1); ++qy) {
    for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, w - 1); ++qx) {
      const float k =
          kept[static_cast<std::size_t>(qy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(qx)];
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

// spread_at for every pixel of row y into `out`; away from the border four pixels at a time.
void spread_row(const float* kept, int w, int h, int y, float* out) {
  using simd::Vec4;
  int x = 0;
  if (y > 0 && y < h - 1 && w > 2) {
    out[0] = spread_at(kept, w, h, 0, y);
    const std::size_t uw = static_cast<std::size_t>(w);
    const float* rows[3] = {&kept[static_cast<std::size_t>(y - 1) * uw],
                            &kept[static_cast<std::size_t>(y) * uw],
                            &kept[static_cast<std::size_t>(y + 1) * uw]};
    const Vec4 diagonal = {SPREAD_WEIGHT[0][0], SPREAD_WEIGHT[0][0], SPREAD_WEIGHT[0][0],
                           SPREAD_WEIGHT[0][0]};
    const Vec4 side = {SPREAD_WEIGHT[0][1], SPREAD_WEIGHT[0][1], SPREAD_WEIGHT[0][1], SPREAD_WEIGHT[0][1]};
    const Vec4 centre = {SPREAD_WEIGHT[1][1], SPREAD_WEIGHT[1][1], SPREAD_WEIGHT[1][1], SPREAD_WEIGHT[1][1]};
    for (x = 1; x + 4 <= w - 1; x += 4) {
      const float* a = rows[0] + x;
      const float* m = rows[1] + x;
      const float* b = rows[2] + x;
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
      simd::store4(out + x, best);
    }
  }
  for (; x < w; ++x) out[x] = spread_at(kept, w, h, x, y);
}

}  // namespace

// Step 6: every kept pixel raises its clamped 3x3 neighbourhood to k·weight.
FloatMap spread_outline(const FloatMap& kept, int w, int h) {
  FloatMap out(kept.size());
  for_each_band(h, 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      spread_row(kept.data(), w, h, y, &out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)]);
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
    for (std::size_t i = begin; i < end; ++i) {
      const Hsv hsv = rgb_to_hsv(pixels[i]);
      pixels[i] = hsv_to_rgb(hsv.h, clamp01(hsv.s * 1.1f + 0.03f), clamp01(round_half_away(hsv.v * k) / k));
    }
  });
  const float t = clamp01(edge_strength);
  if (!(t > 0.0f)) {
    return;
  }
  const FloatMap e = edge_map_of_pixels(pixels, w, h, EdgeMode::XDoG);
  for_each_pixel_range(pixels.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // Most pixels lie below the ink threshold; pow(0, 0.72) is 0, so the call is saved there.
      const float base = clamp01((clamp01(e[i]) - 0.24f) / 0.76f);
      const float q = base > 0.0f ? std::pow(base, 0.72f) : 0.0f;
      pixels[i] = blend_rgb(pixels[i], Rgbf{0.0f, 0.0f, 0.0f}, q * t);
    }
  });
}

namespace {

// Mean and variance inputs of the edge map `e` normalised by `peak`: the plain sums of the values
// and of their squares, added one pixel after the other in row order. The normalised values are
// made a block at a time, so their divisions need not wait for the additions.
struct EdgeSums {
  float sum = 0.0f;
  float sum_sq = 0.0f;
};
EdgeSums edge_sums(const float* e, std::size_t count, float peak) {
  const bool scaled = peak > 0.00001f;
  constexpr std::size_t BLOCK = 512;
  float v[BLOCK];
  EdgeSums sums;
  for (std::size_t begin = 0; begin < count; begin += BLOCK) {
    const std::size_t n = std::min(BLOCK, count - begin);
    const float* in = e + begin;
    if (scaled) {
      for (std::size_t i = 0; i < n; ++i) v[i] = clampf(in[i] / peak, 0.0f, 1.0f);
    } else {
      std::copy(in, in + n, v);
    }
    for (std::size_t i = 0; i < n; ++i) {
      sums.sum += v[i];
      sums.sum_sq += v[i] * v[i];
    }
  }
  return sums;
}

// Steps 4 to 7 of the outline pass over the raw edge map `e` (to be normalised by `peak`): strong
// map, isolation filter, spread and darkening of `rgba`. `kept` is a working plane of the map's size.
void darken_outline(const float* e, float peak, float threshold, float s, float* kept,
                    std::span<std::uint8_t> rgba, int w, int h) {
  const bool scaled = peak > 0.00001f;
  auto edge = [&](float v) { return scaled ? clampf(v / peak, 0.0f, 1.0f) : v; };
  const float headroom = std::max(1.0f - threshold, 0.001f);

  // Strong map (step 4) and isolation filter (step 5) in one sweep: each band makes the strong
  // values of the rows it looks at in a ring of three rows, so the strong map never fills memory.
  const std::size_t uw = static_cast<std::size_t>(w);
  for_each_band(h, 8, [&](int y0, int y1) {
    std::vector<float> ring(3 * uw);
    int ring_row[3] = {-1, -1, -1};
    auto strong_row = [&](int y) {
      const std::size_t slot = static_cast<std::size_t>(y % 3);
      float* row = &ring[slot * uw];
      if (ring_row[slot] != y) {
        ring_row[slot] = y;
        const float* src = e + static_cast<std::size_t>(y) * uw;
        for (std::size_t x = 0; x < uw; ++x) {
          const float v = edge(src[x]);
          row[x] = v > threshold ? std::pow(clamp01((v - threshold) / headroom), 1.22f) : 0.0f;
        }
      }
      return static_cast<const float*>(row);
    };
    drop_isolated_rows(strong_row, kept, w, h, y0, y1);
  });

  // Spread and darken row by row; the spread values are needed only here.
  for_each_band(h, 8, [&](int y0, int y1) {
    std::vector<float> spread(static_cast<std::size_t>(w));
    for (int y = y0; y < y1; ++y) {
      spread_row(kept, w, h, y, spread.data());
      // The factor 1 − a^0.95 per pixel; untouched pixels get exactly 1, which gives every byte
      // back unchanged, so the byte loop below needs no branch.
      for (float& f : spread) {
        const float a = clamp01(f * 0.88f * s);
        f = a > 0.0f ? 1.0f - std::pow(a, 0.95f) : 1.0f;
      }
      std::uint8_t* row = &rgba[static_cast<std::size_t>(y) * uw * 4];
      // byte·f lies in 0..255, where round_half_away is the truncation plus the half test.
      int x = 0;
      // Four pixels at a time, each pixel's bytes as one 32-bit lane; alpha is kept as it is.
      const simd::Int4 low_byte = {0xFF, 0xFF, 0xFF, 0xFF};
      for (; std::endian::native == std::endian::little && x + 4 <= w; x += 4) {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        simd::Int4 px;
        std::memcpy(&px, p, sizeof px);
        const simd::Vec4 f = simd::load4(&spread[static_cast<std::size_t>(x)]);
        auto channel = [&](int shift) {
          const simd::Vec4 v = __builtin_convertvector((px >> shift) & low_byte, simd::Vec4) * f;
          return simd::round_non_negative4(v) << shift;
        };
        const simd::Int4 alpha = px & ~(low_byte | (low_byte << 8) | (low_byte << 16));
        px = channel(0) | channel(8) | channel(16) | alpha;
        std::memcpy(p, &px, sizeof px);
      }
      for (; x < w; ++x) {
        const float f = spread[static_cast<std::size_t>(x)];
        std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        for (int c = 0; c < 3; ++c) {
          const float v = static_cast<float>(p[c]) * f;
          const int t = static_cast<int>(v);
          p[c] = static_cast<std::uint8_t>(t + (v - static_cast<float>(t) >= 0.5f ? 1 : 0));
        }
      }
    }
  });
}

bool outline_active(EdgeMode mode, float strength) {
  return mode != EdgeMode::None && clampf(strength, 0.0f, 2.0f) > 0.0f;
}

// The outline pass of `source` into `target`. With `fresh` set, `target` is empty and receives a copy
// of `source` first; the copy is made on a second thread while the serial sums run, which is the
// one stretch of the pass that leaves a core idle. Otherwise `target` is `source`'s own storage.
void outline(std::span<const std::uint8_t> source, std::vector<std::uint8_t>* fresh,
             std::span<std::uint8_t> in_place, int w, int h, EdgeMode mode, float strength) {
  const float s = clampf(strength, 0.0f, 2.0f);
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  RawEdgeMap raw = edge_map_unscaled(w, h, source, mode);
  // The edge map is raw.map normalised by its peak; that last step is folded into the passes below.
  EdgeSums sums;
  run_parallel_tasks(2, prerender_worker_count(), [&](int task) {
    if (task == 0) {
      sums = edge_sums(raw.map.get(), count, raw.peak);
    } else if (fresh != nullptr) {
      fresh->assign(source.begin(), source.end());
    }
  });
  const float n = static_cast<float>(std::max<std::size_t>(count, 1));
  const float mean = sums.sum / n;
  const float variance = std::max(sums.sum_sq / n - mean * mean, 0.0f);
  const float threshold = clampf(mean + 1.55f * std::sqrt(variance), 0.4f, 0.96f);
  darken_outline(raw.map.get(), raw.peak, threshold, s, raw.spare.get(),
                 fresh != nullptr ? std::span<std::uint8_t>(*fresh) : in_place, w, h);
}

}  // namespace

void apply_edge_outline(std::span<std::uint8_t> rgba, int w, int h, EdgeMode mode, float strength) {
  if (outline_active(mode, strength)) {
    outline(rgba, nullptr, rgba, w, h, mode, strength);
  }
}

std::vector<std::uint8_t> edge_outlined_copy(std::span<const std::uint8_t> rgba, int w, int h, EdgeMode mode,
                                             float strength) {
  if (!outline_active(mode, strength)) {
    return {rgba.begin(), rgba.end()};
  }
  std::vector<std::uint8_t> out;
  outline(rgba, &out, {}, w, h, mode, strength);
  return out;
}

}  // namespace quib
