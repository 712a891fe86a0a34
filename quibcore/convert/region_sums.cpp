#include "quibcore/convert/region_sums.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quib {
namespace {

// Four float lanes (R, G, B and an unused alpha lane) added as one: every lane is its own IEEE sum,
// so each channel's sums are those of plain float code.
using Float4 = float __attribute__((vector_size(16)));
using Bytes4 = std::uint8_t __attribute__((vector_size(4)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// Rectangles summed in one pass: a cell's finest sampling grid is 4 x 8.
constexpr std::size_t MAX_RECTANGLES = 32;

// One pixel row of the pass as unit floats, c / 255.0f per channel: a true division in every lane,
// so each value is the one scalar code computes.
void convert_row(const std::uint8_t* pixels, std::size_t count, Float4* out) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four pixels per step: widen the 16 bytes to 32-bit lanes, convert, divide.
  const __m128i zero = _mm_setzero_si128();
  const __m128 scale = _mm_set1_ps(255.0f);
  for (; k + 4 <= count; k += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * k));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    // Spelled out pixel by pixel: a loop over the four keeps them on the stack.
    float* const to = reinterpret_cast<float*>(out + k);
    _mm_store_ps(to, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), scale));
    _mm_store_ps(to + 4, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), scale));
    _mm_store_ps(to + 8, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), scale));
    _mm_store_ps(to + 12, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)), scale));
  }
#endif
  for (; k < count; ++k) {
    const std::uint8_t* p = pixels + 4 * k;
    out[k] = Float4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0.0f} / 255.0f;
  }
}

// The row scratch of the calling thread: grown to the widest pass it has seen, never shrunk, so
// the per-cell passes allocate nothing.
std::vector<Float4>& row_scratch(std::size_t width) {
  thread_local std::vector<Float4> scratch;
  if (scratch.size() < width) {
    scratch.resize(width);
  }
  return scratch;
}

struct RunningSum {
  Float4 sum{};
  std::size_t count = 0;
};

// Adds the row's pixels of [start, end) (every other one from the first with x + y even when
// interlaced) in left-to-right order.
template <SampleAveraging AVERAGING>
inline void add_row(RunningSum& s, const Float4* row, std::size_t row_start, AxisSpan span, std::size_t y) {
  constexpr std::size_t STEP = AVERAGING == SampleAveraging::Interlaced ? 2 : 1;
  std::size_t x = span.start;
  if constexpr (STEP == 2) {
    x += (x + y) & 1u;
  }
  if (x >= span.end) {
    return;
  }
  const std::size_t count = (span.end - x + STEP - 1) / STEP;
  const Float4* p = row + (x - row_start);
  const Float4* const end = p + count * STEP;
  Float4 sum = s.sum;
  // Two pixels per turn, still added one after the other.
  for (; p + 2 * STEP <= end; p += 2 * STEP) {
    sum += p[0];
    sum += p[STEP];
  }
  if (p < end) {
    sum += p[0];
  }
  s.sum = sum;
  s.count += count;
}

Rgbf mean_of(const RunningSum& s) {
  // One division of all lanes at once: each lane is the scalar quotient.
  const auto n = static_cast<float>(s.count);
  const Float4 mean = s.sum / Float4{n, n, n, n};
  return {mean[0], mean[1], mean[2]};
}

bool contains(AxisSpan span, std::size_t v) { return v >= span.start && v < span.end; }

template <SampleAveraging AVERAGING>
void average_small_grid(const RgbaView& image, std::span<const AxisSpan> xs, std::span<const AxisSpan> ys,
                        const PixelBounds* extra, std::span<Rgbf> grid, Rgbf* extra_mean) {
  const std::size_t nx = xs.size();
  std::size_t x0 = image.width;
  std::size_t x1 = 0;
  std::size_t y0 = image.height;
  std::size_t y1 = 0;
  const auto widen = [](std::size_t& lo, std::size_t& hi, AxisSpan s) {
    lo = std::min(lo, s.start);
    hi = std::max(hi, s.end);
  };
  for (const AxisSpan& s : xs) widen(x0, x1, s);
  for (const AxisSpan& s : ys) widen(y0, y1, s);
  AxisSpan extra_x;
  AxisSpan extra_y;
  if (extra != nullptr) {
    extra_x = {extra->x0, extra->x1};
    extra_y = {extra->y0, extra->y1};
    widen(x0, x1, extra_x);
    widen(y0, y1, extra_y);
  }
  if (x0 >= x1 || y0 >= y1) {
    return;
  }

  // Only the sums in use are set up: zeroing all 32 slots would cost more than a small grid's work.
  alignas(RunningSum) std::byte sum_storage[sizeof(RunningSum) * MAX_RECTANGLES];
  std::uninitialized_fill_n(reinterpret_cast<RunningSum*>(sum_storage), nx * ys.size(), RunningSum{});
  RunningSum* const sums = std::launder(reinterpret_cast<RunningSum*>(sum_storage));
  RunningSum extra_sum;
  Float4* row = row_scratch(x1 - x0).data();
  const std::uint8_t* pixels = image.pixels.data();
  for (std::size_t y = y0; y < y1; ++y) {
    convert_row(pixels + (y * image.width + x0) * 4, x1 - x0, row);
    if (extra != nullptr && contains(extra_y, y)) {
      add_row<AVERAGING>(extra_sum, row, x0, extra_x, y);
    }
    for (std::size_t j = 0; j < ys.size(); ++j) {
      if (!contains(ys[j], y)) {
        continue;
      }
      for (std::size_t i = 0; i < nx; ++i) {
        add_row<AVERAGING>(sums[j * nx + i], row, x0, xs[i], y);
      }
    }
  }

  // A rectangle without a pixel of the checker takes its plain average.
  const auto finish = [&](const RunningSum& s, AxisSpan sx, AxisSpan sy) {
    if (s.count > 0) {
      return mean_of(s);
    }
    Rgbf plain{};
    if (AVERAGING == SampleAveraging::Plain) {
      return plain;
    }
    average_small_grid<SampleAveraging::Plain>(image, {&sx, 1}, {&sy, 1}, nullptr, {&plain, 1}, nullptr);
    return plain;
  };
  for (std::size_t j = 0; j < ys.size(); ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      grid[j * nx + i] = finish(sums[j * nx + i], xs[i], ys[j]);
    }
  }
  if (extra != nullptr) {
    *extra_mean = finish(extra_sum, extra_x, extra_y);
  }
}

// Up to four spans of one converted pixel row added to their sums pixel by pixel in turn (every
// other pixel, from the first with x + y even, when interlaced): each sum is still its own chain in
// left-to-right order, but the chains proceed side by side instead of one after the other.
template <SampleAveraging AVERAGING>
inline void add_spans(RunningSum* sums, const AxisSpan* spans, std::size_t n, const Float4* row,
                      std::size_t row_start, std::size_t y) {
  constexpr std::size_t STEP = AVERAGING == SampleAveraging::Interlaced ? 2 : 1;
  constexpr std::size_t LANES = CELL_ROW_SPLIT_MAX;
  std::array<const Float4*, LANES> first{row, row, row, row};
  std::array<std::size_t, LANES> count{};
  std::size_t most = 0;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t x = spans[c].start;
    if constexpr (STEP == 2) {
      x += (x + y) & 1u;
    }
    count[c] = x < spans[c].end ? (spans[c].end - x + STEP - 1) / STEP : 0;
    first[c] = row + (x - row_start);
    most = std::max(most, count[c]);
  }
  std::array<Float4, LANES> acc{};
  for (std::size_t c = 0; c < n; ++c) {
    acc[c] = sums[c].sum;
  }
  for (std::size_t k = 0; k < most; ++k) {
#pragma GCC unroll 4
    for (std::size_t c = 0; c < LANES; ++c) {
      if (k < count[c]) {
        acc[c] += first[c][k * STEP];
      }
    }
  }
  for (std::size_t c = 0; c < n; ++c) {
    sums[c].sum = acc[c];
    sums[c].count += count[c];
  }
}

// The first pixel and the pixel count of a span in one pixel row (every other pixel, from the first
// with x + y even, when interlaced).
template <SampleAveraging AVERAGING>
inline std::size_t span_start_and_count(AxisSpan span, std::size_t y, std::size_t& count) {
  constexpr std::size_t STEP = AVERAGING == SampleAveraging::Interlaced ? 2 : 1;
  std::size_t x = span.start;
  if constexpr (STEP == 2) {
    x += (x + y) & 1u;
  }
  count = x < span.end ? (span.end - x + STEP - 1) / STEP : 0;
  return x;
}

// How LANES runs of pixels of one row are added side by side: `common` pixels by every lane, then,
// when the longest runs have just one more, that pixel by every lane, masked to +0.0f in the lanes
// that have ended. Adding +0.0f leaves a sum of non-negative values exactly as it is, so the uneven
// ends cost no branch per lane; lanes further apart finish one by one.
template <std::size_t LANES>
struct LaneShape {
  std::size_t common = 0;
  bool one_more_masked = false;
  Int4 keep[LANES];
};

template <std::size_t LANES>
inline LaneShape<LANES> lane_shape(const std::size_t (&count)[LANES]) {
  LaneShape<LANES> shape;
  std::size_t common = count[0];
  std::size_t most = count[0];
#pragma GCC unroll 4
  for (std::size_t l = 1; l < LANES; ++l) {
    common = std::min(common, count[l]);
    most = std::max(most, count[l]);
  }
  shape.common = common;
  shape.one_more_masked = most == common + 1;
#pragma GCC unroll 4
  for (std::size_t l = 0; l < LANES; ++l) {
    const std::int32_t keep = count[l] > common ? -1 : 0;
    shape.keep[l] = Int4{keep, keep, keep, keep};
  }
  return shape;
}

// LANES sums, each over its own run of pixels of one converted row, added side by side: each sum
// still adds its pixels left to right. A masked step may read one pixel (two when interlaced)
// past a lane's run: blocks are padded for it.
template <std::size_t LANES, std::size_t STEP>
inline void add_lanes(Float4 (&acc)[LANES], const Float4* const (&first)[LANES], const std::size_t (&count)[LANES],
                      const LaneShape<LANES>& shape) {
  const std::size_t common = shape.common;
#pragma GCC unroll 2
  for (std::size_t k = 0; k < common; ++k) {
#pragma GCC unroll 4
    for (std::size_t l = 0; l < LANES; ++l) {
      acc[l] += first[l][k * STEP];
    }
  }
  if (shape.one_more_masked) {
#pragma GCC unroll 4
    for (std::size_t l = 0; l < LANES; ++l) {
      acc[l] += reinterpret_cast<Float4>(reinterpret_cast<Int4>(first[l][common * STEP]) & shape.keep[l]);
    }
    return;
  }
#pragma GCC unroll 4
  for (std::size_t l = 0; l < LANES; ++l) {
    for (std::size_t k = common; k < count[l]; ++k) {
      acc[l] += first[l][k * STEP];
    }
  }
}

// Pixels past the end of a converted block that a masked step may read.
constexpr std::size_t BLOCK_PADDING = 2;

// The rectangles xs[l] x ys[r] of a converted block (row y at block + (y - block_y0) * stride,
// pixel x at offset x - block_x0), LANES columns side by side, into out[r * out_stride + l]. The
// sums of one row span stay in registers for all its rows instead of going through memory.
template <std::size_t LANES, SampleAveraging AVERAGING>
void sum_lane_group(const Float4* block, std::size_t stride, std::size_t block_x0, std::size_t block_y0,
                    const AxisSpan* xs, const AxisSpan* ys, std::size_t ys_count, RunningSum* out,
                    std::size_t out_stride) {
  constexpr std::size_t STEP = AVERAGING == SampleAveraging::Interlaced ? 2 : 1;
  if constexpr (STEP == 1) {
    // Every row reads the same columns: where each lane starts and how the lanes go together are
    // worked out once for all the row spans.
    std::size_t offset[LANES];
    std::size_t count[LANES];
#pragma GCC unroll 4
    for (std::size_t l = 0; l < LANES; ++l) {
      offset[l] = xs[l].start - block_x0;
      count[l] = xs[l].end - xs[l].start;
    }
    const LaneShape<LANES> shape = lane_shape(count);
    for (std::size_t r = 0; r < ys_count; ++r) {
      Float4 acc[LANES] = {};
      const Float4* row = block + (ys[r].start - block_y0) * stride;
      for (std::size_t y = ys[r].start; y < ys[r].end; ++y, row += stride) {
        const Float4* first[LANES];
#pragma GCC unroll 4
        for (std::size_t l = 0; l < LANES; ++l) {
          first[l] = row + offset[l];
        }
        add_lanes<LANES, 1>(acc, first, count, shape);
      }
#pragma GCC unroll 4
      for (std::size_t l = 0; l < LANES; ++l) {
        out[r * out_stride + l] = {acc[l], count[l] * (ys[r].end - ys[r].start)};
      }
    }
  } else {
    // The checker moves by one pixel from row to row: each row has its own starts and counts.
    for (std::size_t r = 0; r < ys_count; ++r) {
      Float4 acc[LANES] = {};
      std::size_t total[LANES] = {};
      const Float4* row = block + (ys[r].start - block_y0) * stride;
      for (std::size_t y = ys[r].start; y < ys[r].end; ++y, row += stride) {
        const Float4* first[LANES];
        std::size_t count[LANES];
#pragma GCC unroll 4
        for (std::size_t l = 0; l < LANES; ++l) {
          first[l] = row + (span_start_and_count<AVERAGING>(xs[l], y, count[l]) - block_x0);
          total[l] += count[l];
        }
        add_lanes<LANES, STEP>(acc, first, count, lane_shape(count));
      }
#pragma GCC unroll 4
      for (std::size_t l = 0; l < LANES; ++l) {
        out[r * out_stride + l] = {acc[l], total[l]};
      }
    }
  }
}

// sum_lane_group over n columns, four at a time while four are left.
template <SampleAveraging AVERAGING>
void sum_block_rectangles(const Float4* block, std::size_t stride, std::size_t block_x0, std::size_t block_y0,
                          const AxisSpan* xs, std::size_t n, const AxisSpan* ys, std::size_t ys_count,
                          RunningSum* out, std::size_t out_stride) {
  std::size_t c = 0;
  for (; c + 4 <= n; c += 4) {
    sum_lane_group<4, AVERAGING>(block, stride, block_x0, block_y0, xs + c, ys, ys_count, out + c, out_stride);
  }
  if (c + 2 <= n) {
    sum_lane_group<2, AVERAGING>(block, stride, block_x0, block_y0, xs + c, ys, ys_count, out + c, out_stride);
    c += 2;
  }
  if (c < n) {
    sum_lane_group<1, AVERAGING>(block, stride, block_x0, block_y0, xs + c, ys, ys_count, out + c, out_stride);
  }
}

// A converted block of pixels at most this large (64 KiB of unit floats) is summed rectangle by
// rectangle; larger runs of cells go a pixel row at a time.
constexpr std::size_t BLOCK_PIXELS_MAX = 4096;

// The sums of a run of cells and of their sub-blocks (cells first, then each cell's sub-blocks
// row-major), from one converted block of the run's pixels when it is small, else a pixel row at a
// time.
template <SampleAveraging AVERAGING>
void sum_cell_row(const RgbaView& image, std::span<const AxisSpan> cell_xs, AxisSpan cell_ys,
                  std::span<const AxisSpan> sub_xs, std::span<const AxisSpan> sub_ys, RunningSum* cells,
                  RunningSum* blocks) {
  const std::size_t n = cell_xs.size();
  const std::size_t sw = sub_xs.size() / n;
  const std::size_t sh = sub_ys.size();
  std::size_t x0 = image.width;
  std::size_t x1 = 0;
  for (const std::span<const AxisSpan> spans : {cell_xs, sub_xs}) {
    for (const AxisSpan& s : spans) {
      x0 = std::min(x0, s.start);
      x1 = std::max(x1, s.end);
    }
  }
  std::size_t y0 = cell_ys.start;
  std::size_t y1 = cell_ys.end;
  for (const AxisSpan& s : sub_ys) {
    y0 = std::min(y0, s.start);
    y1 = std::max(y1, s.end);
  }
  const std::size_t stride = x1 - x0;
  const std::size_t block_pixels = stride * (y1 - y0);
  if (block_pixels > BLOCK_PIXELS_MAX && n >= 8 && block_pixels / n * 4 <= BLOCK_PIXELS_MAX) {
    // Halves small enough for a block each keep their pixels in the first-level cache; wide cells
    // stay in one run, a pixel row at a time.
    const std::size_t half = n / 2;
    sum_cell_row<AVERAGING>(image, cell_xs.first(half), cell_ys, sub_xs.first(half * sw), sub_ys, cells, blocks);
    sum_cell_row<AVERAGING>(image, cell_xs.subspan(half), cell_ys, sub_xs.subspan(half * sw), sub_ys, cells + half,
                            blocks + half * sw * sh);
    return;
  }
  if (block_pixels <= BLOCK_PIXELS_MAX) {
    // Every pixel of the run converted once, then each rectangle summed in registers.
    Float4* block = row_scratch(stride * (y1 - y0) + BLOCK_PADDING).data();
    for (std::size_t y = y0; y < y1; ++y) {
      convert_row(image.pixels.data() + (y * image.width + x0) * 4, stride, block + (y - y0) * stride);
    }
    sum_block_rectangles<AVERAGING>(block, stride, x0, y0, cell_xs.data(), n, &cell_ys, 1, cells, 0);
    for (std::size_t c = 0; c < n; ++c) {
      sum_block_rectangles<AVERAGING>(block, stride, x0, y0, sub_xs.data() + c * sw, sw, sub_ys.data(), sh,
                                      blocks + c * sh * sw, sw);
    }
    return;
  }
  std::fill_n(cells, n, RunningSum{});
  std::fill_n(blocks, n * sw * sh, RunningSum{});
  Float4* row = row_scratch(stride).data();
  for (std::size_t y = y0; y < y1; ++y) {
    // Each pixel row is converted once, for every rectangle of the row that holds it.
    convert_row(image.pixels.data() + (y * image.width + x0) * 4, stride, row);
    if (contains(cell_ys, y)) {
      for (std::size_t c = 0; c < n; c += CELL_ROW_SPLIT_MAX) {
        add_spans<AVERAGING>(cells + c, cell_xs.data() + c, std::min(CELL_ROW_SPLIT_MAX, n - c), row, x0, y);
      }
    }
    for (std::size_t j = 0; j < sh; ++j) {
      if (!contains(sub_ys[j], y)) {
        continue;
      }
      for (std::size_t c = 0; c < n; ++c) {
        add_spans<AVERAGING>(blocks + (c * sh + j) * sw, sub_xs.data() + c * sw, sw, row, x0, y);
      }
    }
  }
}

template <SampleAveraging AVERAGING>
void average_cell_row_as(const RgbaView& image, std::span<const AxisSpan> cell_xs, AxisSpan cell_ys,
                         std::span<const AxisSpan> sub_xs, std::span<const AxisSpan> sub_ys,
                         std::span<Rgbf> cell_means, std::span<Rgbf> sub_means) {
  const std::size_t n = cell_xs.size();
  const std::size_t sw = sub_xs.size() / n;
  const std::size_t sh = sub_ys.size();
  thread_local std::vector<RunningSum> sums;
  sums.resize(n + n * sw * sh);
  RunningSum* const cells = sums.data();
  RunningSum* const blocks = sums.data() + n;
  sum_cell_row<AVERAGING>(image, cell_xs, cell_ys, sub_xs, sub_ys, cells, blocks);

  // A rectangle without a pixel of the checker takes its plain average.
  const auto finish = [&](const RunningSum& s, AxisSpan sx, AxisSpan sy) {
    if (s.count > 0) {
      return mean_of(s);
    }
    Rgbf plain{};
    if (AVERAGING == SampleAveraging::Interlaced) {
      average_small_grid<SampleAveraging::Plain>(image, {&sx, 1}, {&sy, 1}, nullptr, {&plain, 1}, nullptr);
    }
    return plain;
  };
  for (std::size_t c = 0; c < n; ++c) {
    cell_means[c] = finish(cells[c], cell_xs[c], cell_ys);
    for (std::size_t j = 0; j < sh; ++j) {
      for (std::size_t i = 0; i < sw; ++i) {
        const std::size_t k = (c * sh + j) * sw + i;
        sub_means[k] = finish(blocks[k], sub_xs[c * sw + i], sub_ys[j]);
      }
    }
  }
}

}  // namespace

void average_cell_row(const RgbaView& image, std::span<const AxisSpan> cell_xs, AxisSpan cell_ys,
                      std::span<const AxisSpan> sub_xs, std::span<const AxisSpan> sub_ys, SampleAveraging averaging,
                      std::span<Rgbf> cell_means, std::span<Rgbf> sub_means) {
  assert(!cell_xs.empty() && sub_xs.size() % cell_xs.size() == 0 &&
         sub_xs.size() / cell_xs.size() <= CELL_ROW_SPLIT_MAX && "each cell splits into one to four columns");
  assert(cell_means.size() >= cell_xs.size() && sub_means.size() >= sub_xs.size() * sub_ys.size() &&
         "one output per rectangle");
  if (averaging == SampleAveraging::Interlaced) {
    average_cell_row_as<SampleAveraging::Interlaced>(image, cell_xs, cell_ys, sub_xs, sub_ys, cell_means, sub_means);
  } else {
    average_cell_row_as<SampleAveraging::Plain>(image, cell_xs, cell_ys, sub_xs, sub_ys, cell_means, sub_means);
  }
}

bool image_holds_pixels(const RgbaView& image) {
  return image.width > 0 && image.height > 0 && image.pixels.size() / 4 / image.width >= image.height;
}

void average_rectangles(const RgbaView& image, std::span<const AxisSpan> xs, std::span<const AxisSpan> ys,
                        const PixelBounds* extra, SampleAveraging averaging, std::span<Rgbf> grid,
                        Rgbf* extra_mean) {
  assert(grid.size() >= xs.size() * ys.size() && "one output per rectangle");
  const auto average = averaging == SampleAveraging::Interlaced ? average_small_grid<SampleAveraging::Interlaced>
                                                                : average_small_grid<SampleAveraging::Plain>;
  if (xs.size() * ys.size() <= MAX_RECTANGLES) {
    average(image, xs, ys, extra, grid, extra_mean);
    return;
  }
  // Larger grids than any sampler uses: a sample row at a time.
  for (std::size_t j = 0; j < ys.size(); ++j) {
    std::span<Rgbf> row = grid.subspan(j * xs.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
      average(image, xs.subspan(i, 1), ys.subspan(j, 1), j == 0 && i == 0 ? extra : nullptr, row.subspan(i, 1),
              extra_mean);
    }
  }
}

}  // namespace quib
