#include "quibcore/prerender/outline_simd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/simd4.h"

namespace quib {
namespace {

// Why a sequential float sum can run in lanes: while a running sum s of values in [0, 1] stays in
// one binade [2^e, 2^(e+1)), every float it takes is a multiple of u = 2^(e−23), so s + v rounds to
// s + rint(v / u)·u, a rounding of v alone, except where v / u lies exactly half-way between two
// steps (then the parity of s decides). Over such a stretch the sum is an integer count of steps,
// which lanes may add in any order. A stretch that leaves the binade or meets a half-way value is
// added one value after the other instead.

template <int N>
struct Lanes {
  typedef float F __attribute__((vector_size(4 * N)));
  typedef int I __attribute__((vector_size(4 * N)));
};

struct Grid {
  float steps = 0.0f;  // s / u, an integer in [2^23, 2^24)
  float u = 0.0f;
  float inv_u = 0.0f;
};

// The grid of a running sum of at least 2: then u ≥ 2^−22, so a value of at most 1 is at most 2^22
// steps, where adding and taking off 2^23 rounds to the nearest step.
std::optional<Grid> grid_of(float s) {
  if (!(s >= 2.0f) || !std::isfinite(s)) {
    return std::nullopt;
  }
  const std::uint32_t biased = std::bit_cast<std::uint32_t>(s) >> 23;  // s > 0: no sign bit
  Grid g;
  g.u = std::bit_cast<float>((biased - 23) << 23);
  g.inv_u = std::bit_cast<float>((277 - biased) << 23);
  g.steps = s * g.inv_u;
  return g;
}

void add_one_by_one(const float* raw, std::size_t n, float peak, EdgeSums& sums) {
  for (std::size_t i = 0; i < n; ++i) {
    const float v = normalized_edge(raw[i], peak);
    sums.sum += v;
    sums.sum_sq += v * v;
  }
}

// normalized_edge lane by lane. Vectors pass by reference: the wide ones must not cross a call
// boundary of the baseline ABI.
template <class F>
[[gnu::always_inline]] inline void load_normalized(const float* raw, float peak, F& v) {
  std::memcpy(&v, raw, sizeof v);
  const F zero = {};
  v = v / peak;
  v = v > zero ? v : zero;
  v = v < 1.0f + zero ? v : 1.0f + zero;
}

// Adds the steps of `values` on the grid 1 / inv_u to `acc`; marks lanes that lie half-way.
template <class F, class I>
[[gnu::always_inline]] inline void add_steps(const F& values, float inv_u, F& acc, I& halfway) {
  const F t = values * inv_u;
  const F r = (t + 0x1p23f) - 0x1p23f;
  const F d = t - r;
  const F half = F{} + 0.5f;
  halfway |= (d == half) | (d == -half);
  acc += r;
}

// Step counts of a stretch on given grids: whole steps of the values and of their squares, and
// whether a value met a grid half-way. They depend on the grids only, not on where the running
// sums stand on them.
struct Steps {
  float s = 0.0f, q = 0.0f;
  bool halfway = false;
};

template <int N>
[[gnu::always_inline]] inline Steps steps_on_grid(const float* raw, std::size_t n, float peak, const Grid& gs,
                                                  const Grid& gq) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  F acc_s = {}, acc_q = {};
  I halfway = {};
  for (std::size_t i = 0; i < n; i += N) {
    F v;
    load_normalized(raw + i, peak, v);
    const F square = v * v;
    add_steps(v, gs.inv_u, acc_s, halfway);
    add_steps(square, gq.inv_u, acc_q, halfway);
  }
  // Lane sums of whole steps are exact below 2^24 and stay at or above 2^24 once they reach it,
  // which is all the binade test in apply_steps needs.
  Steps st;
  int any_halfway = 0;
  for (int l = 0; l < N; ++l) {
    st.s += acc_s[l];
    st.q += acc_q[l];
    any_halfway |= halfway[l];
  }
  st.halfway = any_halfway != 0;
  return st;
}

// Moves the sums, which stand on the grids gs and gq, by the steps; false, leaving them alone, when
// the stretch met a half-way value or would leave a binade.
bool apply_steps(const Steps& st, const Grid& gs, const Grid& gq, EdgeSums& sums) {
  const float end_s = gs.steps + st.s;
  const float end_q = gq.steps + st.q;
  if (st.halfway || !(end_s < 0x1p24f) || !(end_q < 0x1p24f)) {
    return false;
  }
  sums.sum = end_s * gs.u;
  sums.sum_sq = end_q * gq.u;
  return true;
}

// Adds n values (a multiple of N) on the grids of both sums; false, leaving `sums` alone, when
// they have to be added one by one.
template <int N>
[[gnu::always_inline]] inline bool add_on_grid(const float* raw, std::size_t n, float peak, EdgeSums& sums) {
  using F = typename Lanes<N>::F;
  const std::optional<Grid> gs = grid_of(sums.sum);
  const std::optional<Grid> gq = grid_of(sums.sum_sq);
  if (!gs || !gq) {
    // Zeros add nothing to either sum, so a stretch of them needs no sum of its own.
    F any = {};
    for (std::size_t i = 0; i < n; i += N) {
      F v;
      load_normalized(raw + i, peak, v);
      any += v;
    }
    for (int l = 0; l < N; ++l) {
      if (any[l] != 0.0f) return false;
    }
    return true;
  }
  return apply_steps(steps_on_grid<N>(raw, n, peak, *gs, *gq), *gs, *gq, sums);
}

// The map is read in chunks of whole rows: each chunk's block maxima are taken first, so the sums
// read the rows again from cache rather than from memory.
int chunk_rows_for(int w) {
  return std::max(1, 4096 / std::max(w, 1));
}

// One chunk of n values added to `sums`, exactly as one by one.
template <int N>
[[gnu::always_inline]] inline void add_chunk(const float* chunk, std::size_t n, float peak, EdgeSums& sums) {
  const std::size_t lanes_n = n - n % N;
  if (!add_on_grid<N>(chunk, lanes_n, peak, sums)) {
    add_one_by_one(chunk, lanes_n, peak, sums);
  }
  add_one_by_one(chunk + lanes_n, n - lanes_n, peak, sums);
}

// The sums continued from `sums` over rows [y0, y1), with the block maxima of those rows when
// `block_max` is not null.
template <int N>
[[gnu::always_inline]] inline EdgeSums sums_over(const float* raw, int w, int y0, int y1, float peak,
                                                 float* block_max, EdgeSums sums) {
  const std::size_t uw = static_cast<std::size_t>(w);
  const int chunk_rows = chunk_rows_for(w);
  const std::size_t blocks = (uw + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  for (int y = y0; y < y1; y += chunk_rows) {
    const int rows = std::min(chunk_rows, y1 - y);
    const float* chunk = raw + static_cast<std::size_t>(y) * uw;
    if (block_max != nullptr) {
      block_maxima(chunk, w, rows, block_max + static_cast<std::size_t>(y) * blocks);
    }
    add_chunk<N>(chunk, static_cast<std::size_t>(rows) * uw, peak, sums);
  }
  return sums;
}

// Why the sums can be split between two threads and still be the sequential ones: add_on_grid
// needs the running sums only for their grids (the binades they lie in) and for the final binade
// test; the step counts of a chunk depend on the grids alone. The second thread therefore guesses
// the grids each chunk of the second part will meet, from an estimate of the sums (a sample of the
// first part, then its own chunks), and counts each chunk's steps on them. Once the first part is
// summed exactly, the chunks are applied in order: a chunk whose guessed grids are those of the
// actual running sums, which met no half-way value and stays in both binades, moves the sums by
// its steps, exactly as add_on_grid would have; any other chunk is added again from its values.
// A wrong guess costs time, never a different float.
}  // namespace

struct GuessedChunk {
  Grid gs, gq;
  Steps steps;
  bool usable = false;
};

namespace {

// Every SAMPLE_STRIDE-th value of the first part, times the stride, estimates its sums.
constexpr std::size_t SAMPLE_STRIDE = 61;

template <int N>
[[gnu::always_inline]] inline void guess_over(const float* raw, int w, int y0, int y1, float peak,
                                              float* block_max, GuessedChunk* out) {
  const std::size_t uw = static_cast<std::size_t>(w);
  const std::size_t first = static_cast<std::size_t>(y0) * uw;
  double est_s = 0.0, est_q = 0.0;
  for (std::size_t i = 0; i < first; i += SAMPLE_STRIDE) {
    const double v = normalized_edge(raw[i], peak);
    est_s += v;
    est_q += v * v;
  }
  est_s *= static_cast<double>(SAMPLE_STRIDE);
  est_q *= static_cast<double>(SAMPLE_STRIDE);
  const int chunk_rows = chunk_rows_for(w);
  const std::size_t blocks = (uw + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  for (int y = y0; y < y1; y += chunk_rows, ++out) {
    const int rows = std::min(chunk_rows, y1 - y);
    const float* chunk = raw + static_cast<std::size_t>(y) * uw;
    if (block_max != nullptr) {
      block_maxima(chunk, w, rows, block_max + static_cast<std::size_t>(y) * blocks);
    }
    const std::size_t n = static_cast<std::size_t>(rows) * uw;
    const std::size_t lanes_n = n - n % N;
    const std::optional<Grid> gs = grid_of(static_cast<float>(est_s));
    const std::optional<Grid> gq = grid_of(static_cast<float>(est_q));
    *out = GuessedChunk{};
    if (gs && gq) {
      *out = GuessedChunk{*gs, *gq, steps_on_grid<N>(chunk, lanes_n, peak, *gs, *gq), true};
      est_s += static_cast<double>(out->steps.s) * gs->u;
      est_q += static_cast<double>(out->steps.q) * gq->u;
    } else {
      for (std::size_t i = 0; i < lanes_n; ++i) {
        const double v = normalized_edge(chunk[i], peak);
        est_s += v;
        est_q += v * v;
      }
    }
  }
}

template <int N>
[[gnu::always_inline]] inline EdgeSums stitch_over(const float* raw, int w, int y0, int y1, float peak,
                                                   const GuessedChunk* guessed, EdgeSums sums) {
  const std::size_t uw = static_cast<std::size_t>(w);
  const int chunk_rows = chunk_rows_for(w);
  for (int y = y0; y < y1; y += chunk_rows, ++guessed) {
    const int rows = std::min(chunk_rows, y1 - y);
    const float* chunk = raw + static_cast<std::size_t>(y) * uw;
    const std::size_t n = static_cast<std::size_t>(rows) * uw;
    const std::size_t lanes_n = n - n % N;
    const std::optional<Grid> gs = grid_of(sums.sum);
    const std::optional<Grid> gq = grid_of(sums.sum_sq);
    const bool same_grids = guessed->usable && gs && gq && gs->u == guessed->gs.u && gq->u == guessed->gq.u;
    if (same_grids && apply_steps(guessed->steps, *gs, *gq, sums)) {
      add_one_by_one(chunk + lanes_n, n - lanes_n, peak, sums);
    } else {
      add_chunk<N>(chunk, n, peak, sums);
    }
  }
  return sums;
}

#if QUIB_HAVE_AVX2_PATHS
QUIB_TARGET_AVX2 EdgeSums sums_wide(const float* raw, int w, int y0, int y1, float peak, float* block_max,
                                    EdgeSums start) {
  return sums_over<8>(raw, w, y0, y1, peak, block_max, start);
}
QUIB_TARGET_AVX2 void guess_wide(const float* raw, int w, int y0, int y1, float peak, float* block_max,
                                 GuessedChunk* out) {
  guess_over<8>(raw, w, y0, y1, peak, block_max, out);
}
QUIB_TARGET_AVX2 EdgeSums stitch_wide(const float* raw, int w, int y0, int y1, float peak,
                                      const GuessedChunk* guessed, EdgeSums start) {
  return stitch_over<8>(raw, w, y0, y1, peak, guessed, start);
}
#endif

EdgeSums sums_rows(const float* raw, int w, int y0, int y1, float peak, float* block_max, EdgeSums start) {
#if QUIB_HAVE_AVX2_PATHS
  if (wide_vectors_enabled()) return sums_wide(raw, w, y0, y1, peak, block_max, start);
#endif
  return sums_over<4>(raw, w, y0, y1, peak, block_max, start);
}

}  // namespace

EdgeSums scan_edge_map(const float* raw, int w, int h, float peak, float* block_max) {
  return sums_rows(raw, w, 0, h, peak, block_max, EdgeSums{});
}

SplitEdgeScan::SplitEdgeScan(const float* raw, int w, int h, float peak, float* block_max)
    : raw_(raw), w_(w), h_(h), peak_(peak), block_max_(block_max) {
  const int chunk_rows = chunk_rows_for(w);
  const int chunks = (h + chunk_rows - 1) / chunk_rows;
  split_ = std::min(h, chunks / 2 * chunk_rows);
  guessed_.resize(static_cast<std::size_t>((h - split_ + chunk_rows - 1) / chunk_rows));
  wide_ = wide_vectors_enabled();
}

SplitEdgeScan::~SplitEdgeScan() = default;

void SplitEdgeScan::first_part() {
  first_ = sums_rows(raw_, w_, 0, split_, peak_, block_max_, EdgeSums{});
}

void SplitEdgeScan::second_part() {
#if QUIB_HAVE_AVX2_PATHS
  if (wide_) return guess_wide(raw_, w_, split_, h_, peak_, block_max_, guessed_.data());
#endif
  guess_over<4>(raw_, w_, split_, h_, peak_, block_max_, guessed_.data());
}

EdgeSums SplitEdgeScan::finish() const {
#if QUIB_HAVE_AVX2_PATHS
  if (wide_) return stitch_wide(raw_, w_, split_, h_, peak_, guessed_.data(), first_);
#endif
  return stitch_over<4>(raw_, w_, split_, h_, peak_, guessed_.data(), first_);
}

void block_maxima(const float* map, int w, int h, float* out) {
  const int blocks = (w + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  for (int y = 0; y < h; ++y) {
    const float* row = map + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    float* o = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks);
    int x = 0;
    for (; x + OUTLINE_BLOCK <= w; x += OUTLINE_BLOCK) {
      const simd::Vec4 m = simd::max4(simd::max4(simd::load4(row + x), simd::load4(row + x + 4)),
                                      simd::max4(simd::load4(row + x + 8), simd::load4(row + x + 12)));
      *o++ = std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
    }
    if (x < w) {
      float m = row[x];
      for (++x; x < w; ++x) m = std::max(m, row[x]);
      *o = m;
    }
  }
}

}  // namespace quib
