#include "quibcore/prerender/edge_map.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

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

// Largest value of the map (at least 0), block by block on the workers. The maximum does not
// depend on the order, so it is taken in independent lanes.
float peak_of(const float* map, std::size_t count) {
  std::mutex guard;
  float m = 0.0f;
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    const float block_max = box_stream::max_of_span(map + begin, end - begin, 0.0f);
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

// Luma / 255 of every pixel's bytes, made row by row.
struct LumaSource {
  const std::uint8_t* rgba;
  std::size_t w;
  const float* operator()(int y, int lo, int hi, float* buffer) const {
    const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * w * 4;
    int x = lo;
    // Eight pixels at a time, each pixel's bytes as one 32-bit lane; the same float steps as luma().
    using Vec8 = box_stream::lanes::Vec8;
    using Int8 = int __attribute__((vector_size(32)));
    const Int8 low_byte = Int8{} + 0xFF;
    const Vec8 wr = Vec8{} + 0.299f, wg = Vec8{} + 0.587f, wb = Vec8{} + 0.114f, full = Vec8{} + 255.0f;
    for (; std::endian::native == std::endian::little && x + 8 <= hi; x += 8) {
      Int8 px;
      std::memcpy(&px, row + static_cast<std::size_t>(x) * 4, sizeof px);
      const Vec8 r = __builtin_convertvector(px & low_byte, Vec8);
      const Vec8 g = __builtin_convertvector((px >> 8) & low_byte, Vec8);
      const Vec8 b = __builtin_convertvector((px >> 16) & low_byte, Vec8);
      const Vec8 l = (wr * r + wg * g + wb * b) / full;
      box_stream::lanes::store(buffer + x, l);
    }
    for (; x < hi; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      buffer[x] = luma(pack_rgb(p[0], p[1], p[2])) / 255.0f;
    }
    return buffer;
  }
};

// The map normalised by its largest value m, made row by row.
struct NormalizedSource {
  const float* map;
  std::size_t w;
  float m;
  const float* operator()(int y, int lo, int hi, float* buffer) const {
    const float* row = map + static_cast<std::size_t>(y) * w;
    if (!(m > 0.00001f)) return row;
    const box_stream::lanes::Vec8 mv = {m, m, m, m, m, m, m, m};
    int x = lo;
    for (; x + 8 <= hi; x += 8) {
      box_stream::lanes::Vec8 v;
      box_stream::lanes::load(v, row + x);
      v = v / mv;
      box_stream::lanes::store(buffer + x, v);
    }
    for (; x < hi; ++x) buffer[x] = row[x] / m;
    box_stream::lanes::clamp01_span(buffer + lo, buffer + lo, static_cast<std::size_t>(hi - lo));
    return buffer;
  }
};

// out[f] = finish(a[f] - k * b[f]), eight lanes at a time; `finish` changes its argument in place,
// for a vector or a float alike. Returns the largest of the results and 0 (NaN results left out),
// taken as they are stored.
template <class Finish>
[[gnu::always_inline]] inline float finish_difference(const float* a, const float* b, float k, float* out,
                                                      std::size_t n, const Finish& finish) {
  using box_stream::lanes::Vec8;
  const Vec8 kv = {k, k, k, k, k, k, k, k};
  Vec8 best = {};
  std::size_t f = 0;
  for (; f + 8 <= n; f += 8) {
    Vec8 av, bv;
    box_stream::lanes::load(av, a + f);
    box_stream::lanes::load(bv, b + f);
    Vec8 v = av - kv * bv;
    finish(v);
    box_stream::lanes::store(out + f, v);
    best = v > best ? v : best;
  }
  float m = 0.0f;
  for (; f < n; ++f) {
    float v = a[f] - k * b[f];
    finish(v);
    out[f] = v;
    m = v > m ? v : m;
  }
  for (int l = 0; l < 8; ++l) m = best[l] > m ? best[l] : m;
  return m;
}

// XDoG from the fine blur G2 and the coarse blur G7, which arrive together row by row.
struct XdogSink {
  float* e;
  std::size_t w;
  float operator()(int y, std::size_t x0, const float* const* blurs, std::size_t n, const float*) const {
    // clamp01(4·|d|); a negative zero may stay negative in |d|, which the clamp sends to +0 as it
    // does +0. The clamp sends NaN to 0, as clamp01 does.
    return finish_difference(blurs[0], blurs[1], 0.95f, e + static_cast<std::size_t>(y) * w + x0, n,
                             [](auto& v) {
                               using V = std::remove_reference_t<decltype(v)>;
                               v = v < V{} ? -v : v;
                               v = v * 4.0f;
                               v = v > V{} ? v : V{};
                               v = v < V{} + 1.0f ? v : V{} + 1.0f;
                             });
  }
};

// Outline detail: the wide mean W of the local mean A arrives with A, row by row;
// D = max(A − 0.78·W, 0) goes to `d`.
struct DetailSink {
  const box_stream::InPlaceRows* d;
  [[gnu::always_inline]] float operator()(int y, std::size_t x0, const float* wide, std::size_t n, const float* in) const {
    return d->write(y, x0, n, [&](float* out, std::size_t at, std::size_t count) __attribute__((always_inline)) {
      // std::max(v, 0.0f): a NaN stays.
      return finish_difference(in + at, wide + at, 0.78f, out, count, [](auto& v) {
        using V = std::remove_reference_t<decltype(v)>;
        v = v < V{} ? V{} : v;
      });
    });
  }
};

// Stores the blurred rows and reports their largest value.
struct StoreMaxSink {
  const box_stream::InPlaceRows* out;
  [[gnu::always_inline]] float operator()(int y, std::size_t x0, const float* v, std::size_t n) const {
    return out->write(y, x0, n, [&](float* o, std::size_t at, std::size_t count) __attribute__((always_inline)) {
      return box_stream::lanes::copy_and_max(v + at, o, count);
    });
  }
};

// outline_emphasis of the map `e` normalised by its largest value `peak`, before the final
// normalisation: the result goes to `out` and its largest value is returned. `out` may be `e`:
// both steps write the plane they read, so the image's largest plane exists only once.
float emphasize_outline(const float* e, float peak, float* out, int w, int h) {
  constexpr int LOCAL = 2, WIDE = 6;
  const std::size_t uw = static_cast<std::size_t>(w);
  const auto detail = box_stream::InPlaceRows::for_chain(out, w, h, LOCAL, WIDE);
  const float detail_peak = box_stream::box_streamed_chain<1>(NormalizedSource{e, uw, peak}, LOCAL,
                                                              DetailSink{&detail}, w, h, {WIDE}, detail.tasks());
  detail.finish();
  const auto emphasis = box_stream::InPlaceRows::for_box(out, w, h, 1);
  const float m = box_stream::box_streamed(NormalizedSource{out, uw, detail_peak}, StoreMaxSink{&emphasis}, w, h,
                                           1, emphasis.tasks());
  emphasis.finish();
  return m;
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
  scale_to_max(map, peak_of(map.data(), map.size()));
}

FloatMap outline_emphasis(const FloatMap& map, int w, int h) {
  FloatMap out(map.size());
  scale_to_max(out, emphasize_outline(map.data(), peak_of(map.data(), map.size()), out.data(), w, h));
  return out;
}

FloatMap edge_map_rgba(int w, int h, std::span<const std::uint8_t> rgba, EdgeMode mode) {
  const RawEdgeMap raw = edge_map_unscaled(w, h, rgba, mode);
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  FloatMap map(raw.map.get(), raw.map.get() + count);
  scale_to_max(map, raw.peak);
  return map;
}

RawEdgeMap edge_map_unscaled(int w, int h, std::span<const std::uint8_t> rgba, EdgeMode mode) {
  using box_stream::box_streamed;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t uw = static_cast<std::size_t>(w);
  assert(rgba.size() >= count * 4 && "the byte image holds every pixel");
  RawEdgeMap raw;
  if (mode == EdgeMode::XDoG) {
    // The blurred luma only feeds the two XDoG blurs, so it never becomes a whole map; the
    // emphasis is made in the edges' own plane.
    raw.map = box_stream::ReusedPlane(count);
    float* e = raw.map.get();
    const float peak = box_stream::box_streamed_chain<2>(LumaSource{rgba.data(), uw}, 2, XdogSink{e, uw}, w, h,
                                                         {2, 7});
    raw.peak = emphasize_outline(e, peak, e, w, h);
    return raw;
  }
  // The 3x3 edge filters work on vectors; the blurred map moves into one while they run, so no
  // more maps are alive at once than the filters need.
  FloatMap e_map;
  {
    box_stream::Plane b = box_stream::make_plane(count);
    box_streamed(LumaSource{rgba.data(), uw}, box_stream::StoreSink{b.get(), uw, false}, w, h, 2);
    const FloatMap blurred(b.get(), b.get() + count);
    b.reset();
    e_map = mode == EdgeMode::Sobel ? sobel_edges(blurred, w, h) : laplacian_edges(blurred, w, h);
  }
  raw.map = box_stream::ReusedPlane(count);
  const float* e = e_map.data();
  raw.peak = emphasize_outline(e, peak_of(e, count), raw.map.get(), w, h);
  return raw;
}

}  // namespace quib
