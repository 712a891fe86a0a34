#include "quibcore/prerender/edge_map.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

// Calls fn(i, x, y) for every pixel, rows split across workers.
template <class Fn>
void for_each_pixel_xy(int w, int h, const Fn& fn) {
  for_each_band(h, 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < w; ++x) {
        fn(static_cast<std::size_t>(y) * w + x, x, y);
      }
    }
  });
}

// Largest value of map[begin, end), at least 0. The maximum does not depend on the order, so it is
// taken in independent lanes.
float max_of(const FloatMap& map, std::size_t begin, std::size_t end) {
  constexpr std::size_t LANES = 8;
  float lane[LANES] = {};
  std::size_t i = begin;
  for (; i + LANES <= end; i += LANES) {
    for (std::size_t k = 0; k < LANES; ++k) lane[k] = map[i + k] > lane[k] ? map[i + k] : lane[k];
  }
  float m = 0.0f;
  for (; i < end; ++i) m = std::max(m, map[i]);
  for (float v : lane) m = std::max(m, v);
  return m;
}

// Runs fill(begin, end) over blocks of the map and returns the largest value it left there (at
// least 0), taken while each block is still in the cache.
template <class Fill>
float fill_and_max(FloatMap& map, const Fill& fill) {
  std::mutex guard;
  float m = 0.0f;
  for_each_pixel_range(map.size(), [&](std::size_t begin, std::size_t end) {
    fill(begin, end);
    const float block_max = max_of(map, begin, end);
    const std::lock_guard lock(guard);
    m = std::max(m, block_max);
  });
  return m;
}

// The second half of normalize_map, given the map's largest value m.
void scale_to_max(FloatMap& map, float m) {
  if (m > 0.00001f) {
    for_each_pixel_range(map.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) map[i] = clampf(map[i] / m, 0.0f, 1.0f);
    });
  }
}

struct Gradient {
  float gx;
  float gy;
};

Gradient sobel_at(const FloatMap& s, int w, int h, int x, int y) {
  auto at = [&](int dx, int dy) { return sample_map(s, w, h, x + dx, y + dy); };
  const float gx = at(1, -1) - at(-1, -1) + 2.0f * at(1, 0) - 2.0f * at(-1, 0) + at(1, 1) - at(-1, 1);
  const float gy = at(-1, 1) + 2.0f * at(0, 1) + at(1, 1) - at(-1, -1) - 2.0f * at(0, -1) - at(1, -1);
  return {gx, gy};
}

float magnitude(Gradient g) {
  return std::sqrt(g.gx * g.gx + g.gy * g.gy);
}

std::uint8_t direction(Gradient g) {
  const float a = std::fabs(std::atan2(g.gy, g.gx) * 57.29578f);
  if (a < 22.5f || a >= 157.5f) return 0;
  if (a < 67.5f) return 1;
  if (a < 112.5f) return 2;
  return 3;
}

FloatMap sobel_magnitude(const FloatMap& map, int w, int h) {
  FloatMap m(map.size());
  for_each_pixel_xy(w, h, [&](std::size_t i, int x, int y) { m[i] = magnitude(sobel_at(map, w, h, x, y)); });
  return m;
}

FloatMap sobel_edges(const FloatMap& blurred, int w, int h) {
  const FloatMap fine_source = box_blur(blurred, w, h, 1);
  const SobelResult fine = sobel_mag_dir(fine_source, w, h);
  const FloatMap coarse = sobel_magnitude(box_blur(blurred, w, h, 3), w, h);
  FloatMap m(blurred.size());
  for (std::size_t i = 0; i < m.size(); ++i) {
    m[i] = 0.68f * fine.magnitude[i] + 0.32f * coarse[i];
  }
  // Non-maximum suppression across the fine-scale gradient direction.
  static constexpr int NEIGHBOUR[4][2][2] = {
      {{-1, 0}, {1, 0}}, {{-1, -1}, {1, 1}}, {{0, -1}, {0, 1}}, {{1, -1}, {-1, 1}}};
  FloatMap e(m.size());
  for_each_pixel_xy(w, h, [&](std::size_t i, int x, int y) {
    const auto& n = NEIGHBOUR[fine.direction[i]];
    const float a = sample_map(m, w, h, x + n[0][0], y + n[0][1]);
    const float b = sample_map(m, w, h, x + n[1][0], y + n[1][1]);
    e[i] = (m[i] >= a && m[i] >= b) ? m[i] : 0.0f;
  });
  return e;
}

// XDoG of the blurred luma `b`, into `e`, normalised; `b` is used up.
void xdog_edges(FloatMap& b, FloatMap& e, FloatMap& scratch, int w, int h) {
  box_blur_into(b, e, scratch, w, h, 2);
  box_blur_into(b, b, scratch, w, h, 7);
  const float m = fill_and_max(e, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) e[i] = clamp01(4.0f * std::fabs(e[i] - 0.95f * b[i]));
  });
  scale_to_max(e, m);
}

// outline_emphasis of `map` in place, with two buffers to reuse.
void emphasize_outline(FloatMap& map, FloatMap& spare, FloatMap& scratch, int w, int h) {
  box_blur_into(map, map, scratch, w, h, 2);
  box_blur_into(map, spare, scratch, w, h, 6);
  const float m = fill_and_max(map, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) map[i] = std::max(map[i] - 0.78f * spare[i], 0.0f);
  });
  scale_to_max(map, m);
  box_blur_into(map, map, scratch, w, h, 1);
  normalize_map(map);
}

FloatMap laplacian_edges(const FloatMap& b, int w, int h) {
  FloatMap e(b.size());
  for_each_pixel_xy(w, h, [&](std::size_t i, int x, int y) {
    float sum = 0.0f;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) sum += sample_map(b, w, h, x + dx, y + dy);
      }
    }
    e[i] = std::fabs(8.0f * b[i] - sum);
  });
  return e;
}

}  // namespace

SobelResult sobel_mag_dir(const FloatMap& map, int w, int h) {
  SobelResult result{FloatMap(map.size()), std::vector<std::uint8_t>(map.size())};
  for_each_pixel_xy(w, h, [&](std::size_t i, int x, int y) {
    const Gradient g = sobel_at(map, w, h, x, y);
    result.magnitude[i] = magnitude(g);
    result.direction[i] = direction(g);
  });
  return result;
}

void normalize_map(FloatMap& map) {
  scale_to_max(map, fill_and_max(map, [](std::size_t, std::size_t) {}));
}

FloatMap outline_emphasis(const FloatMap& map, int w, int h) {
  FloatMap out = map, spare, scratch;
  emphasize_outline(out, spare, scratch, w, h);
  return out;
}

FloatMap edge_map_rgba(int w, int h, std::span<const std::uint8_t> rgba, EdgeMode mode) {
  FloatMap spare;
  return edge_map_rgba(w, h, rgba, mode, spare);
}

FloatMap edge_map_rgba(int w, int h, std::span<const std::uint8_t> rgba, EdgeMode mode, FloatMap& spare) {
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  FloatMap b(count), e, scratch;
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint8_t* p = &rgba[i * 4];
      b[i] = luma(pack_rgb(p[0], p[1], p[2])) / 255.0f;
    }
  });
  box_blur_into(b, b, scratch, w, h, 2);
  switch (mode) {
    case EdgeMode::Sobel:
      e = sobel_edges(b, w, h);
      normalize_map(e);
      break;
    case EdgeMode::XDoG: xdog_edges(b, e, scratch, w, h); break;
    default:
      e = laplacian_edges(b, w, h);
      normalize_map(e);
      break;
  }
  emphasize_outline(e, b, scratch, w, h);
  spare = std::move(b);
  return e;
}

}  // namespace quib
