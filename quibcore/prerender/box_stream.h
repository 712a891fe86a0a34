#pragma once
// One-sweep box filter: the horizontal and vertical running sums of a map are taken together, row
// by row, so the horizontal results are still in the cache when the vertical sums take them in.
// Input rows may be made on the fly by a source and output rows go to a sink, so the element-wise
// steps around a blur need no image-sized pass of their own.
//
// The floats are those of the two-pass definition: every row's sum starts at column 0 and steps
// right, every column's sum starts at row 0 and steps down. The image is split into column bands,
// one per thread; a band's horizontal sums continue from the sums its left neighbour reached at the
// band edge, which that neighbour publishes row by row.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/pixel_buffer.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/util/worker_pool.h"

namespace quib::box_stream {

// A working plane whose contents are written before they are read: no zero fill.
using Plane = std::unique_ptr<float[]>;
inline Plane make_plane(std::size_t count) {
  return std::make_unique_for_overwrite<float[]>(count);
}

// Horizontal running sums of eight rows over the columns [x0, x1). rows[g][x] is the input at
// column x (at least the columns the window reaches are valid); out[g][x − x0] receives the mean.
// sum[g] carries each row's running sum in and out; at x0 = 0 it is started from the window.
void rows8_range(const float* const rows[8], float* const out[8], int w, int r, int x0, int x1, float sum[8]);
// The same for a single row.
void row1_range(const float* row, float* out, int w, int r, int x0, int x1, float& sum);

// Largest of v[0, n) and `start`, by lanes; exact, so the grouping does not matter. Expects no NaN.
float max_of_span(const float* v, std::size_t n, float start);

// Element-wise steps over spans of floats, eight lanes at a time: two SSE vectors on the baseline
// build, one AVX register once inlined into the wide band code. Written with vector types because
// the alias checks keep the compiler from vectorising the plain loops in every translation unit.
namespace lanes {
using Vec8 = float __attribute__((vector_size(32)));
// Vectors go by reference only: passing them by value differs between the baseline and the AVX
// build.
[[gnu::always_inline]] inline void load(Vec8& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}
[[gnu::always_inline]] inline void store(float* p, const Vec8& v) {
  std::memcpy(p, &v, sizeof v);
}

// acc[f] += row[f]
[[gnu::always_inline]] inline void accumulate(float* acc, const float* row, std::size_t n) {
  std::size_t f = 0;
  for (; f + 8 <= n; f += 8) {
    Vec8 a, b;
    load(a, acc + f);
    load(b, row + f);
    a = a + b;
    store(acc + f, a);
  }
  for (; f < n; ++f) acc[f] += row[f];
}

// sum[f] = (sum[f] + enter[f]) - leave[f]; out[f] = sum[f] / n
[[gnu::always_inline]] inline void step_and_divide(float* sum, const float* enter, const float* leave, float* out,
                                                   float n, std::size_t count) {
  const Vec8 nv = {n, n, n, n, n, n, n, n};
  std::size_t f = 0;
  for (; f + 8 <= count; f += 8) {
    Vec8 s, e, l;
    load(s, sum + f);
    load(e, enter + f);
    load(l, leave + f);
    s = (s + e) - l;
    store(sum + f, s);
    s = s / nv;
    store(out + f, s);
  }
  for (; f < count; ++f) {
    sum[f] = (sum[f] + enter[f]) - leave[f];
    out[f] = sum[f] / n;
  }
}

// out[f] = sum[f] / n
[[gnu::always_inline]] inline void divide(const float* sum, float* out, float n, std::size_t count) {
  const Vec8 nv = {n, n, n, n, n, n, n, n};
  std::size_t f = 0;
  for (; f + 8 <= count; f += 8) {
    Vec8 s;
    load(s, sum + f);
    s = s / nv;
    store(out + f, s);
  }
  for (; f < count; ++f) out[f] = sum[f] / n;
}

// out[f] = clamp01(in[f]), NaN to 0 as in the scalar form.
[[gnu::always_inline]] inline void clamp01_span(const float* in, float* out, std::size_t count) {
  const Vec8 zero = {}, one = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::size_t f = 0;
  for (; f + 8 <= count; f += 8) {
    Vec8 v;
    load(v, in + f);
    v = v > zero ? v : zero;
    v = v < one ? v : one;
    store(out + f, v);
  }
  for (; f < count; ++f) out[f] = clamp01(in[f]);
}

}  // namespace lanes

// Sources: make(y, lo, hi, buffer) returns a row whose columns [lo, hi) are valid, indexed from
// column 0; it may fill buffer[lo, hi) (w floats) and return it.
struct PlaneSource {
  const float* plane;
  std::size_t stride;
  const float* operator()(int y, int, int, float*) const {
    return plane + static_cast<std::size_t>(y) * stride;
  }
};

// Sinks: take(y, x0, values, n) receives output row y, columns [x0, x0 + n), and returns the
// largest value it keeps (or 0 when it does not track one).
struct StoreSink {
  float* out;
  std::size_t stride;
  bool clamp_result;
  float operator()(int y, std::size_t x0, const float* v, std::size_t n) const {
    float* o = out + static_cast<std::size_t>(y) * stride + x0;
    if (clamp_result) {
      lanes::clamp01_span(v, o, n);
    } else {
      std::copy(v, v + n, o);
    }
    return 0.0f;
  }
};

// The working buffers of one column band, allocated before any band starts: a band that failed
// half way would leave its right neighbour waiting. K box filters of different radii may share the
// band's input rows; each has its own ring, column sums and edge sums.
template <int K>
struct Band {
  static constexpr int GROUP = 16;
  int c0 = 0, c1 = 0;
  Plane input;                     // GROUP rows of w floats, for sources that make their rows
  Plane ring[K];                   // ring_rows rows of horizontal means, band columns only
  Plane column;                    // per radius: vertical sums, then the output row
  std::vector<float> edge_sum[K];  // running sum at the band's last column, per row
  std::atomic<int> published{0};
};

// Radii of the K filters of one sweep.
template <int K>
using Radii = std::array<int, K>;

template <int K>
int largest_radius(const Radii<K>& r) {
  return *std::max_element(r.begin(), r.end());
}

// The work of one column band: horizontal sums of every row group, continued from the left
// neighbour's published edge sums, then every output row whose windows are all complete. Returns
// the largest value the sink reported.
template <int K, class Source, class Sink>
[[gnu::always_inline]] inline float band_body(Band<K>& b, Band<K>* left, bool publish, const Source& source,
                                              const Sink& sink, int w, int h, const Radii<K>& radii) {
  constexpr int GROUP = Band<K>::GROUP;
  const std::size_t uw = static_cast<std::size_t>(w);
  const int r_max = largest_radius<K>(radii);
  const int ring_rows = 2 * r_max + 2 + GROUP;
  const int c0 = b.c0, c1 = b.c1;
  const std::size_t bw = static_cast<std::size_t>(c1 - c0);
  const int in_lo = std::max(0, c0 - r_max - 1);
  const int in_hi = std::min(w, c1 + r_max);
  auto ring_row = [&](int k, int y) {
    return b.ring[k].get() + static_cast<std::size_t>(y % ring_rows) * bw;
  };
  float band_best = 0.0f;
  int next_out = 0;
  for (int yg = 0; yg < h; yg += GROUP) {
    const int rows = std::min(GROUP, h - yg);
    const float* in[GROUP];
    for (int g = 0; g < rows; ++g)
      in[g] = source(yg + g, in_lo, in_hi, b.input.get() + static_cast<std::size_t>(g) * uw);
    if (left) {
      int seen = left->published.load(std::memory_order_acquire);
      while (seen < yg + rows) {
        left->published.wait(seen, std::memory_order_acquire);
        seen = left->published.load(std::memory_order_acquire);
      }
    }
    for (int k = 0; k < K; ++k) {
      const int r = radii[static_cast<std::size_t>(k)];
      float sum[GROUP] = {};
      if (left) {
        for (int g = 0; g < rows; ++g) sum[g] = left->edge_sum[k][static_cast<std::size_t>(yg + g)];
      }
      int g = 0;
      for (; g + 8 <= rows; g += 8) {
        float* out[8];
        for (int j = 0; j < 8; ++j) out[j] = ring_row(k, yg + g + j);
        rows8_range(in + g, out, w, r, c0, c1, sum + g);
      }
      for (; g < rows; ++g) row1_range(in[g], ring_row(k, yg + g), w, r, c0, c1, sum[g]);
      if (publish) {
        for (int j = 0; j < rows; ++j) b.edge_sum[k][static_cast<std::size_t>(yg + j)] = sum[j];
      }
    }
    if (publish) {
      b.published.store(yg + rows, std::memory_order_release);
      b.published.notify_all();
    }
    // Every output row whose windows are complete.
    const int produced = yg + rows;
    for (; next_out < h && std::min(next_out + r_max, h - 1) < produced; ++next_out) {
      const int y = next_out;
      float* values[K];
      for (int k = 0; k < K; ++k) {
        const int r = radii[static_cast<std::size_t>(k)];
        const float n = static_cast<float>(2 * r + 1);
        float* vsum = b.column.get() + static_cast<std::size_t>(2 * k) * bw;
        values[k] = vsum + bw;
        if (y == 0) {
          std::fill(vsum, vsum + bw, 0.0f);
          for (int d = -r; d <= r; ++d) lanes::accumulate(vsum, ring_row(k, clamp_coord(d, h)), bw);
          lanes::divide(vsum, values[k], n, bw);
        } else {
          lanes::step_and_divide(vsum, ring_row(k, clamp_coord(y + r, h)), ring_row(k, clamp_coord(y - r - 1, h)),
                                 values[k], n, bw);
        }
      }
      float m;
      if constexpr (K == 1) {
        m = sink(y, static_cast<std::size_t>(c0), values[0], bw);
      } else {
        m = sink(y, static_cast<std::size_t>(c0), values, bw);
      }
      band_best = m > band_best ? m : band_best;
    }
  }
  return band_best;
}

template <int K, class Source, class Sink>
QUIB_TARGET_AVX2 float band_wide(Band<K>& b, Band<K>* left, bool publish, const Source& source,
                                 const Sink& sink, int w, int h, const Radii<K>& radii) {
  return band_body<K>(b, left, publish, source, sink, w, h, radii);
}

template <int K, class Source, class Sink>
float band_narrow(Band<K>& b, Band<K>* left, bool publish, const Source& source, const Sink& sink, int w,
                  int h, const Radii<K>& radii) {
  return band_body<K>(b, left, publish, source, sink, w, h, radii);
}

// Box filters of the radii in `radii` over the w x h map made by `source`, in one sweep: every
// output row goes to `sink`, as one array of values for a single radius or as an array of K arrays
// otherwise. Returns the largest value the sink reported (at least 0).
template <int K, class Source, class Sink>
float box_streamed_multi(const Source& source, const Sink& sink, int w, int h, const Radii<K>& radii) {
  if (w <= 0 || h <= 0) return 0.0f;
  constexpr int GROUP = Band<K>::GROUP;
  const std::size_t uw = static_cast<std::size_t>(w);
  const int tasks = std::clamp(w / 128, 1, prerender_worker_count());
  const int ring_rows = 2 * largest_radius<K>(radii) + 2 + GROUP;
  std::unique_ptr<Band<K>[]> bands(new Band<K>[static_cast<std::size_t>(tasks)]);
  for (int t = 0; t < tasks; ++t) {
    Band<K>& b = bands[static_cast<std::size_t>(t)];
    b.c0 = static_cast<int>(static_cast<long long>(w) * t / tasks);
    b.c1 = static_cast<int>(static_cast<long long>(w) * (t + 1) / tasks);
    const std::size_t bw = static_cast<std::size_t>(b.c1 - b.c0);
    b.input = make_plane(uw * GROUP);
    for (int k = 0; k < K; ++k) {
      b.ring[k] = make_plane(bw * static_cast<std::size_t>(ring_rows));
      if (t + 1 < tasks) b.edge_sum[k].resize(static_cast<std::size_t>(h));
    }
    b.column = make_plane(2 * K * bw);
  }

  std::mutex guard;
  float best = 0.0f;
  const bool wide = wide_vectors_enabled();
  run_parallel_tasks(tasks, tasks, [&](int t) {
    Band<K>& b = bands[static_cast<std::size_t>(t)];
    Band<K>* left = t > 0 ? &bands[static_cast<std::size_t>(t - 1)] : nullptr;
    const bool publish = t + 1 < tasks;
    const float band_best = wide ? band_wide<K>(b, left, publish, source, sink, w, h, radii)
                                 : band_narrow<K>(b, left, publish, source, sink, w, h, radii);
    const std::lock_guard lock(guard);
    best = band_best > best ? band_best : best;
  });
  return best;
}

// Box filter of radius r over the w x h map made by `source`, every output row handed to `sink`;
// returns the largest value the sink reported (at least 0).
template <class Source, class Sink>
float box_streamed(const Source& source, const Sink& sink, int w, int h, int r) {
  return box_streamed_multi<1>(source, sink, w, h, Radii<1>{r});
}

}  // namespace quib::box_stream
