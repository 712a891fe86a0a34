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
#include <atomic>
#include <cstddef>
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
      for (std::size_t f = 0; f < n; ++f) o[f] = clamp01(v[f]);
    } else {
      for (std::size_t f = 0; f < n; ++f) o[f] = v[f];
    }
    return 0.0f;
  }
};

// The working buffers of one column band, allocated before any band starts: a band that failed
// half way would leave its right neighbour waiting.
struct Band {
  static constexpr int GROUP = 16;
  int c0 = 0, c1 = 0;
  Plane input;                  // GROUP rows of w floats, for sources that make their rows
  Plane ring;                   // ring_rows rows of horizontal means, band columns only
  Plane column;                 // vertical sums, then the output row
  std::vector<float> edge_sum;  // running sum at the band's last column, per row
  std::atomic<int> published{0};
};

// The work of one column band: horizontal sums of every row group, continued from the left
// neighbour's published edge sums, then every output row whose window is complete. Returns the
// largest value the sink reported.
template <class Source, class Sink>
[[gnu::always_inline]] inline float band_body(Band& b, Band* left, bool publish, const Source& source,
                                              const Sink& sink, int w, int h, int r) {
  constexpr int GROUP = Band::GROUP;
  const std::size_t uw = static_cast<std::size_t>(w);
  const int ring_rows = 2 * r + 2 + GROUP;
  const float n = static_cast<float>(2 * r + 1);
  const int c0 = b.c0, c1 = b.c1;
  const std::size_t bw = static_cast<std::size_t>(c1 - c0);
  const int in_lo = std::max(0, c0 - r - 1);
  const int in_hi = std::min(w, c1 + r);
  auto ring_row = [&](int y) { return b.ring.get() + static_cast<std::size_t>(y % ring_rows) * bw; };
  float* vsum = b.column.get();
  float* values = vsum + bw;
  float band_best = 0.0f;
  int next_out = 0;
  for (int yg = 0; yg < h; yg += GROUP) {
    const int rows = std::min(GROUP, h - yg);
    const float* in[GROUP];
    for (int g = 0; g < rows; ++g)
      in[g] = source(yg + g, in_lo, in_hi, b.input.get() + static_cast<std::size_t>(g) * uw);
    float sum[GROUP] = {};
    if (left) {
      int seen = left->published.load(std::memory_order_acquire);
      while (seen < yg + rows) {
        left->published.wait(seen, std::memory_order_acquire);
        seen = left->published.load(std::memory_order_acquire);
      }
      for (int g = 0; g < rows; ++g) sum[g] = left->edge_sum[static_cast<std::size_t>(yg + g)];
    }
    int g = 0;
    for (; g + 8 <= rows; g += 8) {
      float* out[8];
      for (int j = 0; j < 8; ++j) out[j] = ring_row(yg + g + j);
      rows8_range(in + g, out, w, r, c0, c1, sum + g);
    }
    for (; g < rows; ++g) row1_range(in[g], ring_row(yg + g), w, r, c0, c1, sum[g]);
    if (publish) {
      for (int j = 0; j < rows; ++j) b.edge_sum[static_cast<std::size_t>(yg + j)] = sum[j];
      b.published.store(yg + rows, std::memory_order_release);
      b.published.notify_all();
    }
    // Every output row whose window is complete.
    const int produced = yg + rows;
    for (; next_out < h && std::min(next_out + r, h - 1) < produced; ++next_out) {
      const int y = next_out;
      if (y == 0) {
        std::fill(vsum, vsum + bw, 0.0f);
        for (int d = -r; d <= r; ++d) {
          const float* row = ring_row(clamp_coord(d, h));
          for (std::size_t f = 0; f < bw; ++f) vsum[f] += row[f];
        }
      } else {
        const float* enter = ring_row(clamp_coord(y + r, h));
        const float* leave = ring_row(clamp_coord(y - r - 1, h));
        for (std::size_t f = 0; f < bw; ++f) vsum[f] = (vsum[f] + enter[f]) - leave[f];
      }
      for (std::size_t f = 0; f < bw; ++f) values[f] = vsum[f] / n;
      const float m = sink(y, static_cast<std::size_t>(c0), values, bw);
      band_best = m > band_best ? m : band_best;
    }
  }
  return band_best;
}

template <class Source, class Sink>
QUIB_TARGET_AVX2 float band_wide(Band& b, Band* left, bool publish, const Source& source, const Sink& sink,
                                 int w, int h, int r) {
  return band_body(b, left, publish, source, sink, w, h, r);
}

template <class Source, class Sink>
float band_narrow(Band& b, Band* left, bool publish, const Source& source, const Sink& sink, int w, int h,
                  int r) {
  return band_body(b, left, publish, source, sink, w, h, r);
}

// Box filter of radius r over the w x h map made by `source`, every output row handed to `sink`;
// returns the largest value the sink reported (at least 0).
template <class Source, class Sink>
float box_streamed(const Source& source, const Sink& sink, int w, int h, int r) {
  if (w <= 0 || h <= 0) return 0.0f;
  constexpr int GROUP = Band::GROUP;
  const std::size_t uw = static_cast<std::size_t>(w);
  const int tasks = std::clamp(w / 128, 1, prerender_worker_count());
  const int ring_rows = 2 * r + 2 + GROUP;
  std::unique_ptr<Band[]> bands(new Band[static_cast<std::size_t>(tasks)]);
  for (int k = 0; k < tasks; ++k) {
    Band& b = bands[static_cast<std::size_t>(k)];
    b.c0 = static_cast<int>(static_cast<long long>(w) * k / tasks);
    b.c1 = static_cast<int>(static_cast<long long>(w) * (k + 1) / tasks);
    const std::size_t bw = static_cast<std::size_t>(b.c1 - b.c0);
    b.input = make_plane(uw * GROUP);
    b.ring = make_plane(bw * static_cast<std::size_t>(ring_rows));
    b.column = make_plane(2 * bw);
    if (k + 1 < tasks) b.edge_sum.resize(static_cast<std::size_t>(h));
  }

  std::mutex guard;
  float best = 0.0f;
  const bool wide = wide_vectors_enabled();
  run_parallel_tasks(tasks, tasks, [&](int k) {
    Band& b = bands[static_cast<std::size_t>(k)];
    Band* left = k > 0 ? &bands[static_cast<std::size_t>(k - 1)] : nullptr;
    const bool publish = k + 1 < tasks;
    const float band_best = wide ? band_wide(b, left, publish, source, sink, w, h, r)
                                 : band_narrow(b, left, publish, source, sink, w, h, r);
    const std::lock_guard lock(guard);
    best = band_best > best ? band_best : best;
  });
  return best;
}

}  // namespace quib::box_stream
