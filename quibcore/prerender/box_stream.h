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
#include <cassert>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/pixel_buffer.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/util/image_memory.h"
#include "quibcore/util/worker_pool.h"

namespace quib::box_stream {

// A working plane whose contents are written before they are read: no zero fill. Image-sized
// planes come from the image memory store.
using Plane = ImageBlock<float>;
inline Plane make_plane(std::size_t count) {
  return make_image_block<float>(count);
}

// An image-sized working plane that goes back to the image memory store when it is dropped, for
// the next call to take: the GUI outlines the same image again on every change of a setting, and
// a fresh plane of that size would cost its page faults each time. Unlike make_plane it passes
// through the store at any size. Contents are left over from earlier use: write before reading.
class ReusedPlane {
 public:
  ReusedPlane() = default;
  explicit ReusedPlane(std::size_t count)
      : plane_(static_cast<float*>(acquire_image_memory(count * sizeof(float)))), count_(count) {}
  ReusedPlane(ReusedPlane&& other) noexcept
      : plane_(std::exchange(other.plane_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  ReusedPlane& operator=(ReusedPlane&& other) noexcept {
    if (this != &other) {
      return_image_memory(plane_, count_ * sizeof(float));
      plane_ = std::exchange(other.plane_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  ~ReusedPlane() { return_image_memory(plane_, count_ * sizeof(float)); }
  float* get() const { return plane_; }

 private:
  float* plane_ = nullptr;
  std::size_t count_ = 0;
};

// Frees the planes and buffers the image memory store keeps.
inline void release_reused_planes() {
  release_image_memory();
}

// Horizontal running sums of eight rows over the columns [x0, x1). rows[g][x] is the input at
// column x (at least the columns the window reaches are valid); out[g][x − x0] receives the mean.
// sum[g] carries each row's running sum in and out; at x0 = 0 it is started from the window.
void rows8_range(const float* const rows[8], float* const out[8], int w, int r, int x0, int x1, float sum[8]);
// The same for sixteen rows with wider vectors, for radii up to WIDE_ROWS_MAX_RADIUS; the floats
// are those of rows8_range. Only where wide_vectors_enabled().
inline constexpr int WIDE_ROWS_MAX_RADIUS = 16;
void rows16_range_wide(const float* const rows[16], float* const out[16], int w, int r, int x0, int x1,
                       float sum[16]);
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

// out[f] = in[f]; returns the largest of them and 0, as max_of_span(out, count, 0) does.
[[gnu::always_inline]] inline float copy_and_max(const float* in, float* out, std::size_t count) {
  Vec8 best = {};
  std::size_t f = 0;
  for (; f + 8 <= count; f += 8) {
    Vec8 v;
    load(v, in + f);
    store(out + f, v);
    best = v > best ? v : best;
  }
  float m = 0.0f;
  for (; f < count; ++f) {
    out[f] = in[f];
    m = in[f] > m ? in[f] : m;
  }
  for (int l = 0; l < 8; ++l) m = best[l] > m ? best[l] : m;
  return m;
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

// The working planes of a sweep's bands, carved from one block. Apart, each is under the size the
// image memory store keeps, and on a wide image the heap would give them back to the system after
// every sweep and fault them in afresh on the next. Planes are laid out on their own cache lines,
// as neighbouring bands run on different threads. Used in two rounds: take() first only counts,
// then after allocate() hands out the planes in the same order.
class PlaneArena {
 public:
  float* take(std::size_t count) {
    const std::size_t n = (count + 15) / 16 * 16;
    if (!block_) {
      total_ += n;
      return nullptr;
    }
    float* p = block_.get() + used_;
    used_ += n;
    return p;
  }
  void allocate() { block_ = make_plane(std::max<std::size_t>(total_, 1)); }

 private:
  Plane block_;
  std::size_t total_ = 0;
  std::size_t used_ = 0;
};

// The working buffers of one column band, allocated before any band starts: a band that failed
// half way would leave its right neighbour waiting. K box filters of different radii may share the
// band's input rows; each has its own ring, column sums and edge sums.
template <int K>
struct Band {
  static constexpr int GROUP = 16;
  int c0 = 0, c1 = 0;              // output columns
  int split = 0;                   // the right neighbour continues from the sums at column split - 1
  float* input = nullptr;           // GROUP rows of w floats, for sources that make their rows
  float* ring[K] = {};             // ring_rows rows of horizontal means, band columns only
  float* column = nullptr;         // per radius: vertical sums, then the output row
  std::vector<float> edge_sum[K];  // running sum at column split - 1, per row
  std::atomic<int> published{0};
};

// Radii of the K filters of one sweep.
template <int K>
using Radii = std::array<int, K>;

template <int K>
int largest_radius(const Radii<K>& r) {
  return *std::max_element(r.begin(), r.end());
}

template <int K>
int ring_rows_for(const Radii<K>& radii) {
  return 2 * largest_radius<K>(radii) + 2 + Band<K>::GROUP;
}

// Sets up a band over the columns [c0, c1) whose right neighbour, if `publish`, starts at `split`,
// its planes taken from `arena`.
template <int K>
void prepare_band(Band<K>& b, PlaneArena& arena, int c0, int c1, int split, bool publish, int w, int h,
                  const Radii<K>& radii) {
  b.c0 = c0;
  b.c1 = c1;
  b.split = publish ? split : c1;
  const std::size_t bw = static_cast<std::size_t>(c1 - c0);
  b.input = arena.take(static_cast<std::size_t>(w) * Band<K>::GROUP);
  for (int k = 0; k < K; ++k) {
    b.ring[k] = arena.take(bw * static_cast<std::size_t>(ring_rows_for<K>(radii)));
    if (publish) b.edge_sum[k].resize(static_cast<std::size_t>(h));
  }
  b.column = arena.take(2 * K * bw);
}

// The work of one column band, one row group per step: horizontal sums of the group, continued
// from the left neighbour's published edge sums, then every output row whose windows are all
// complete. `best` is the largest value the sink reported; `next_out` the first row not yet output.
template <int K, class Source, class Sink>
struct BandRun {
  static constexpr int GROUP = Band<K>::GROUP;
  Band<K>& b;
  Band<K>* left;
  bool publish;
  const Source& source;
  const Sink& sink;
  int w, h;
  const Radii<K>& radii;
  bool wide = false;  // rows16_range_wide may run
  int yg = 0;
  int next_out = 0;
  float best = 0.0f;

  bool done() const { return yg >= h; }

  [[gnu::always_inline]] void step() {
    const std::size_t uw = static_cast<std::size_t>(w);
    const int r_max = largest_radius<K>(radii);
    const int ring_rows = ring_rows_for<K>(radii);
    const int c0 = b.c0, c1 = b.c1;
    const std::size_t bw = static_cast<std::size_t>(c1 - c0);
    const int in_lo = std::max(0, c0 - r_max - 1);
    const int in_hi = std::min(w, c1 + r_max);
    auto ring_row = [&](int k, int y) {
      return b.ring[k] + static_cast<std::size_t>(y % ring_rows) * bw;
    };
    const int rows = std::min(GROUP, h - yg);
    const float* in[GROUP];
    for (int g = 0; g < rows; ++g)
      in[g] = source(yg + g, in_lo, in_hi, b.input + static_cast<std::size_t>(g) * uw);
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
      auto across = [&](int x0, int x1) {
        const std::size_t at = static_cast<std::size_t>(x0 - c0);
        int g = 0;
        if (wide && r <= WIDE_ROWS_MAX_RADIUS) {
          for (; g + 16 <= rows; g += 16) {
            float* out[16];
            for (int j = 0; j < 16; ++j) out[j] = ring_row(k, yg + g + j) + at;
            rows16_range_wide(in + g, out, w, r, x0, x1, sum + g);
          }
        }
        for (; g + 8 <= rows; g += 8) {
          float* out[8];
          for (int j = 0; j < 8; ++j) out[j] = ring_row(k, yg + g + j) + at;
          rows8_range(in + g, out, w, r, x0, x1, sum + g);
        }
        for (; g < rows; ++g) row1_range(in[g], ring_row(k, yg + g) + at, w, r, x0, x1, sum[g]);
      };
      across(c0, b.split);
      if (publish) {
        for (int j = 0; j < rows; ++j) b.edge_sum[k][static_cast<std::size_t>(yg + j)] = sum[j];
      }
      if (b.split < c1) across(b.split, c1);
    }
    if (publish) {
      b.published.store(yg + rows, std::memory_order_release);
      b.published.notify_all();
    }
    yg += rows;
    // Every output row whose windows are complete.
    for (; next_out < h && std::min(next_out + r_max, h - 1) < yg; ++next_out) {
      const int y = next_out;
      float* values[K];
      for (int k = 0; k < K; ++k) {
        const int r = radii[static_cast<std::size_t>(k)];
        const float n = static_cast<float>(2 * r + 1);
        float* vsum = b.column + static_cast<std::size_t>(2 * k) * bw;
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
      best = m > best ? m : best;
    }
  }
};

template <int K, class Source, class Sink>
[[gnu::always_inline]] inline float band_body(Band<K>& b, Band<K>* left, bool publish, const Source& source,
                                              const Sink& sink, int w, int h, const Radii<K>& radii,
                                              bool wide) {
  BandRun<K, Source, Sink> run{b, left, publish, source, sink, w, h, radii, wide};
  while (!run.done()) run.step();
  return run.best;
}

template <int K, class Source, class Sink>
QUIB_TARGET_AVX2 float band_wide(Band<K>& b, Band<K>* left, bool publish, const Source& source,
                                 const Sink& sink, int w, int h, const Radii<K>& radii) {
  return band_body<K>(b, left, publish, source, sink, w, h, radii, true);
}

template <int K, class Source, class Sink>
float band_narrow(Band<K>& b, Band<K>* left, bool publish, const Source& source, const Sink& sink, int w,
                  int h, const Radii<K>& radii) {
  return band_body<K>(b, left, publish, source, sink, w, h, radii, false);
}

// Number of column bands for a w-wide sweep.
inline int band_count(int w) {
  return std::clamp(w / 128, 1, prerender_worker_count());
}

// Band t's first column of the split of w columns into `tasks` bands.
inline int band_start(int w, int t, int tasks) {
  return static_cast<int>(static_cast<long long>(w) * t / tasks);
}

// Runs fn(t) for every band on the workers and returns the largest value they returned.
template <class Fn>
float run_bands(int tasks, const Fn& fn) {
  std::mutex guard;
  float best = 0.0f;
  run_parallel_tasks(tasks, tasks, [&](int t) {
    const float band_best = fn(t);
    const std::lock_guard lock(guard);
    best = band_best > best ? band_best : best;
  });
  return best;
}

// Box filters of the radii in `radii` over the w x h map made by `source`, in one sweep: every
// output row goes to `sink`, as one array of values for a single radius or as an array of K arrays
// otherwise. Returns the largest value the sink reported (at least 0).
// With `tasks` column bands (band_count(w) by default).
template <int K, class Source, class Sink>
float box_streamed_multi(const Source& source, const Sink& sink, int w, int h, const Radii<K>& radii, int tasks) {
  if (w <= 0 || h <= 0) return 0.0f;
  std::unique_ptr<Band<K>[]> bands(new Band<K>[static_cast<std::size_t>(tasks)]);
  PlaneArena arena;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) arena.allocate();
    for (int t = 0; t < tasks; ++t) {
      const int c1 = band_start(w, t + 1, tasks);
      prepare_band<K>(bands[static_cast<std::size_t>(t)], arena, band_start(w, t, tasks), c1, c1, t + 1 < tasks, w,
                      h, radii);
    }
  }
  const bool wide = wide_vectors_enabled();
  return run_bands(tasks, [&](int t) {
    Band<K>& b = bands[static_cast<std::size_t>(t)];
    Band<K>* left = t > 0 ? &bands[static_cast<std::size_t>(t - 1)] : nullptr;
    const bool publish = t + 1 < tasks;
    return wide ? band_wide<K>(b, left, publish, source, sink, w, h, radii)
                : band_narrow<K>(b, left, publish, source, sink, w, h, radii);
  });
}
template <int K, class Source, class Sink>
float box_streamed_multi(const Source& source, const Sink& sink, int w, int h, const Radii<K>& radii) {
  return box_streamed_multi<K>(source, sink, w, h, radii, band_count(w));
}

// Box filter of radius r over the w x h map made by `source`, every output row handed to `sink`;
// returns the largest value the sink reported (at least 0).
template <class Source, class Sink>
float box_streamed(const Source& source, const Sink& sink, int w, int h, int r, int tasks) {
  return box_streamed_multi<1>(source, sink, w, h, Radii<1>{r}, tasks);
}
template <class Source, class Sink>
float box_streamed(const Source& source, const Sink& sink, int w, int h, int r) {
  return box_streamed(source, sink, w, h, r, band_count(w));
}

// Two box filters in a row, in one sweep: the map M, the radius-r filter of the map made by
// `source`, is never stored whole; its rows wait in a ring per band and feed the K filters of
// `radii`. The sink takes (y, x0, values, n, m), with `values` as in box_streamed_multi and m the
// row y of M from column x0. Each band makes M over its own columns plus the reach of the second
// filters, so bands need no rows of M from each other; the overlap is made by both neighbours
// with the same running sums, hence the same floats.
namespace chain {

// Rows of M, w floats apart, kept as long as the second filters or the sink may need them.
struct MidRing {
  float* rows;
  std::size_t w;
  int count;
  float* row(int y) const { return rows + static_cast<std::size_t>(y % count) * w; }
};

struct MidSink {
  MidRing mid;
  float operator()(int y, std::size_t x0, const float* v, std::size_t n) const {
    std::copy(v, v + n, mid.row(y) + x0);
    return 0.0f;
  }
};

// Rows of M for the second filters, made by running the first filter until row y is out.
template <class First>
struct PumpSource {
  First* first;
  MidRing mid;
  [[gnu::always_inline]] const float* operator()(int y, int, int, float*) const {
    while (first->next_out <= y) first->step();
    return mid.row(y);
  }
};

template <class Sink>
struct ChainSink {
  const Sink& sink;
  MidRing mid;
  template <class Values>
  [[gnu::always_inline]] float operator()(int y, std::size_t x0, Values values, std::size_t n) const {
    return sink(y, x0, values, n, mid.row(y) + x0);
  }
};

template <int K, class Source, class Sink>
[[gnu::always_inline]] inline float chain_body(Band<1>& b1, Band<1>* left1, Band<K>& b2, Band<K>* left2,
                                               bool publish, MidRing mid, const Source& source,
                                               const Sink& sink, int w, int h, const Radii<1>& r1,
                                               const Radii<K>& radii, bool wide) {
  using First = BandRun<1, Source, MidSink>;
  const MidSink to_mid{mid};
  First first{b1, left1, publish, source, to_mid, w, h, r1, wide};
  const PumpSource<First> pump{&first, mid};
  const ChainSink<Sink> out{sink, mid};
  BandRun<K, PumpSource<First>, ChainSink<Sink>> second{b2, left2, publish, pump, out, w, h, radii, wide};
  while (!second.done()) second.step();
  return second.best;
}

template <int K, class Source, class Sink>
QUIB_TARGET_AVX2 float chain_wide(Band<1>& b1, Band<1>* left1, Band<K>& b2, Band<K>* left2, bool publish,
                                  MidRing mid, const Source& source, const Sink& sink, int w, int h,
                                  const Radii<1>& r1, const Radii<K>& radii) {
  return chain_body<K>(b1, left1, b2, left2, publish, mid, source, sink, w, h, r1, radii, true);
}

template <int K, class Source, class Sink>
float chain_narrow(Band<1>& b1, Band<1>* left1, Band<K>& b2, Band<K>* left2, bool publish, MidRing mid,
                   const Source& source, const Sink& sink, int w, int h, const Radii<1>& r1, const Radii<K>& radii) {
  return chain_body<K>(b1, left1, b2, left2, publish, mid, source, sink, w, h, r1, radii, false);
}

}  // namespace chain

// With `tasks` column bands (band_count(w) by default).
template <int K, class Source, class Sink>
float box_streamed_chain(const Source& source, int r, const Sink& sink, int w, int h, const Radii<K>& radii,
                         int tasks) {
  if (w <= 0 || h <= 0) return 0.0f;
  const int reach = largest_radius<K>(radii);
  const Radii<1> r1{r};
  // The second filters' group reads 16 rows of M, which may run 16 + r rows ahead of the rows
  // asked for, while the sink still takes rows from `reach` rows back.
  const int mid_rows = reach + r + 2 * Band<K>::GROUP;
  std::unique_ptr<Band<1>[]> first(new Band<1>[static_cast<std::size_t>(tasks)]);
  std::unique_ptr<Band<K>[]> second(new Band<K>[static_cast<std::size_t>(tasks)]);
  std::unique_ptr<float*[]> mids(new float*[static_cast<std::size_t>(tasks)]);
  // M over [c0 - reach - 1, c1 + reach): every column the second filters read.
  auto mid_start = [&](int t) { return std::max(0, band_start(w, t, tasks) - reach - 1); };
  PlaneArena arena;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) arena.allocate();
    for (int t = 0; t < tasks; ++t) {
      const std::size_t u = static_cast<std::size_t>(t);
      const bool publish = t + 1 < tasks;
      const int c0 = band_start(w, t, tasks), c1 = band_start(w, t + 1, tasks);
      prepare_band<1>(first[u], arena, mid_start(t), std::min(w, c1 + reach), publish ? mid_start(t + 1) : 0,
                      publish, w, h, r1);
      prepare_band<K>(second[u], arena, c0, c1, c1, publish, w, h, radii);
      mids[u] = arena.take(static_cast<std::size_t>(w) * static_cast<std::size_t>(mid_rows));
    }
  }
  const bool wide = wide_vectors_enabled();
  return run_bands(tasks, [&](int t) {
    const std::size_t u = static_cast<std::size_t>(t);
    Band<1>* left1 = t > 0 ? &first[u - 1] : nullptr;
    Band<K>* left2 = t > 0 ? &second[u - 1] : nullptr;
    const bool publish = t + 1 < tasks;
    const chain::MidRing mid{mids[u], static_cast<std::size_t>(w), mid_rows};
    return wide ? chain::chain_wide<K>(first[u], left1, second[u], left2, publish, mid, source, sink, w, h, r1, radii)
                : chain::chain_narrow<K>(first[u], left1, second[u], left2, publish, mid, source, sink, w, h, r1,
                                         radii);
  });
}

template <int K, class Source, class Sink>
float box_streamed_chain(const Source& source, int r, const Sink& sink, int w, int h, const Radii<K>& radii) {
  return box_streamed_chain<K>(source, r, sink, w, h, radii, band_count(w));
}

// The output of a sweep that writes the plane its own source reads, so that a filter of a whole
// image needs no second image-sized plane. A band reads each source row once, before it writes that
// row, so its own columns could go straight back; but its neighbours read `before` columns left of
// their first column and `after` columns right of their last one, at their own pace. Those columns
// are held aside and written by finish() once every band is done; the rest go straight to the plane.
class InPlaceRows {
 public:
  // For box_streamed(..., r, tasks()) over a w x h plane.
  static InPlaceRows for_box(float* plane, int w, int h, int r) { return {plane, w, h, r + 1, r}; }
  // For box_streamed_chain(..., r, ..., radii, tasks()): the first filter's band reaches the
  // second filters' reach (`reach`) plus one column beyond its output columns.
  static InPlaceRows for_chain(float* plane, int w, int h, int r, int reach) {
    return {plane, w, h, reach + 1 + r + 1, reach + r};
  }

  // The band count the sweep must use.
  int tasks() const { return tasks_; }

  // Calls part(out, offset, count) for consecutive pieces of the row y that the band starting at
  // column x0 outputs (n columns): columns [x0 + offset, x0 + offset + count) go to `out`. Returns
  // the largest value the parts returned (at least 0).
  // Inlined into the sweep, so that the parts run on its vector paths.
  template <class Part>
  [[gnu::always_inline]] float write(int y, std::size_t x0, std::size_t n, const Part& part) const {
    const std::size_t uw = static_cast<std::size_t>(w_);
    float* row = plane_ + static_cast<std::size_t>(y) * uw;
    if (tasks_ == 1) return std::max(part(row + x0, std::size_t{0}, n), 0.0f);
    const int t = band_of(x0);
    const std::size_t span = static_cast<std::size_t>(before_ + after_);
    // Boundary b lies at the first column of band b; its held columns start `before` left of it.
    auto held_row = [&](int b) __attribute__((always_inline)) {
      return held_.get() + (static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(h_) +
                            static_cast<std::size_t>(y)) * span;
    };
    const std::size_t lead = t > 0 ? std::min(n, static_cast<std::size_t>(after_)) : 0;
    const std::size_t tail = t + 1 < tasks_ ? std::min(n - lead, static_cast<std::size_t>(before_)) : 0;
    float best = 0.0f;
    if (lead > 0) best = std::max(best, part(held_row(t) + before_, std::size_t{0}, lead));
    if (n - lead - tail > 0) best = std::max(best, part(row + x0 + lead, lead, n - lead - tail));
    if (tail > 0) {
      float* held = held_row(t + 1) + (static_cast<std::size_t>(before_) - tail);
      best = std::max(best, part(held, n - tail, tail));
    }
    return best;
  }

  // Writes the held columns into the plane; call after the sweep.
  void finish() const {
    const std::size_t uw = static_cast<std::size_t>(w_);
    const std::size_t span = static_cast<std::size_t>(before_ + after_);
    for (int b = 1; b < tasks_; ++b) {
      const int c = band_start(w_, b, tasks_);
      // Band b - 1 holds its last columns here, band b its first ones.
      const int left = band_start(w_, b - 1, tasks_);
      const int lo = std::max(c - before_, b > 1 ? std::min(left + after_, c) : left);
      const int hi = std::min(c + after_, band_start(w_, b + 1, tasks_));
      for (int y = 0; y < h_; ++y) {
        const float* held = held_.get() + (static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(h_) +
                                           static_cast<std::size_t>(y)) * span;
        std::copy(held + (lo - (c - before_)), held + (hi - (c - before_)),
                  plane_ + static_cast<std::size_t>(y) * uw + static_cast<std::size_t>(lo));
      }
    }
  }

 private:
  InPlaceRows(float* plane, int w, int h, int before, int after)
      : plane_(plane), w_(w), h_(h), before_(before), after_(after), tasks_(std::max(band_count(w), 1)) {
    // Only the next band on either side may read a band's columns.
    assert((tasks_ == 1 || w / tasks_ >= before + after) && "bands are wider than the reach of the filters");
    if (tasks_ > 1) {
      held_ = std::make_unique<float[]>(static_cast<std::size_t>(tasks_ - 1) * static_cast<std::size_t>(h) *
                                        static_cast<std::size_t>(before + after));
    }
  }

  int band_of(std::size_t x0) const {
    int t = 0;
    while (t + 1 < tasks_ && static_cast<std::size_t>(band_start(w_, t + 1, tasks_)) <= x0) ++t;
    return t;
  }

  float* plane_;
  int w_, h_;
  int before_, after_;
  int tasks_;
  std::unique_ptr<float[]> held_;
};

}  // namespace quib::box_stream
