#include "quibcore/convert/block_sampling.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quibcore/convert/adaptive_sampling.h"
#include "quibcore/convert/geometric_scan.h"

namespace quib {
namespace {

// std::clamp without branches (they mispredict on noisy samples); the same result for every
// input, NaN included.
inline float clamp_branchless(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The conditioning of the samples of one cell: the settings and the cell average's share are
// worked out once, not per sample.
class Conditioning {
 public:
  Conditioning(Rgbf cell_average, const GeometricScanSettings& scan)
      : p_(clamp_branchless(scan.prefilter_strength, 0.0f, 1.0f)),
        keep_(1.0f - p_),
        pulled_{cell_average.r * p_, cell_average.g * p_, cell_average.b * p_},
        monochrome_(scan.monochrome),
        gain_(std::max(scan.palette_boost, 0.1f)),
        offset_(scan.level_bias * 0.25f) {}

  bool monochrome() const { return monochrome_; }

  // Without monochrome every channel is conditioned on its own: the samples' flat channels
  // (3 * count of them, in room for whole steps of twelve) go four at a time, with the cell
  // average's share lined up with the channels of each step.
  void condition_channels(float* channels, std::size_t count) const {
    assert(!monochrome_ && "channels conditioned one by one only without the grey mix");
    const std::size_t n = count * 3;
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 keep = _mm_set1_ps(keep_);
    const __m128 pulled[3] = {_mm_setr_ps(pulled_.r, pulled_.g, pulled_.b, pulled_.r),
                              _mm_setr_ps(pulled_.g, pulled_.b, pulled_.r, pulled_.g),
                              _mm_setr_ps(pulled_.b, pulled_.r, pulled_.g, pulled_.b)};
    const __m128 mid = _mm_set1_ps(0.5f);
    const __m128 gain = _mm_set1_ps(gain_);
    const __m128 offset = _mm_set1_ps(offset_);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    for (; k < n; k += 12) {
      for (std::size_t v = 0; v < 3; ++v) {
        float* at = channels + k + 4 * v;
        const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_load_ps(at), keep), pulled[v]);
        const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(s, mid), gain), mid), offset);
        // min (max (t, 0), 1) as clamp_branchless has it, NaN included: max_ps (0, t) is
        // 0 > t ? 0 : t, min_ps (1, m) is 1 < m ? 1 : m.
        _mm_store_ps(at, _mm_min_ps(one, _mm_max_ps(zero, t)));
      }
    }
#endif
    for (; k < n; ++k) {
      const float pulled = k % 3 == 0 ? pulled_.r : k % 3 == 1 ? pulled_.g : pulled_.b;
      channels[k] = level(channels[k] * keep_ + pulled);
    }
  }

  // Prefilter toward the cell average, optional monochrome, then contrast and level.
  Rgbf operator()(Rgbf s) const {
    s = {s.r * keep_ + pulled_.r, s.g * keep_ + pulled_.g, s.b * keep_ + pulled_.b};
    if (monochrome_) {
      const float grey = 0.299f * s.r + 0.587f * s.g + 0.114f * s.b;
      s = {grey, grey, grey};
    }
    return {level(s.r), level(s.g), level(s.b)};
  }

 private:
  float level(float t) const { return clamp_branchless((t - 0.5f) * gain_ + 0.5f + offset_, 0.0f, 1.0f); }

  float p_;
  float keep_;
  Rgbf pulled_;
  bool monochrome_;
  float gain_;
  float offset_;
};

// A span clipped to a view's side, in case the view is smaller than the grid's image.
AxisSpan clip_span(std::pair<std::size_t, std::size_t> span, std::size_t size) {
  const std::size_t end = std::min(span.second, size);
  return AxisSpan{std::min(span.first, end), end};
}

// The rectangle clipped to the image; empty when it lies outside.
PixelBounds clip_to_image(PixelBounds b, const RgbaView& image) {
  b.x1 = std::min(b.x1, image.width);
  b.y1 = std::min(b.y1, image.height);
  b.x0 = std::min(b.x0, b.x1);
  b.y0 = std::min(b.y0, b.y1);
  return b;
}

// The x spans of the sw columns and the y spans of the sh rows of a cell's sub-blocks: every
// sub-block is a column span times a row span.
void subblock_spans(CellPosition cell, std::size_t sw, std::size_t sh, const RgbaView& image,
                    std::array<AxisSpan, 8>& xs, std::array<AxisSpan, 8>& ys) {
  for (std::size_t i = 0; i < sw; ++i) {
    if (cell.layout != nullptr) {
      xs[i] = clip_span(cell.layout->column_span(cell.x, i, sw), image.width);
    } else {
      const PixelBounds b = subregion_bounds(cell, i, 0, sw, sh, image.width, image.height);
      xs[i] = clip_span({b.x0, b.x1}, image.width);
    }
  }
  for (std::size_t j = 0; j < sh; ++j) {
    if (cell.layout != nullptr) {
      ys[j] = clip_span(cell.layout->row_span(cell.y, j, sh), image.height);
    } else {
      const PixelBounds b = subregion_bounds(cell, 0, j, sw, sh, image.width, image.height);
      ys[j] = clip_span({b.y0, b.y1}, image.height);
    }
  }
}

bool spans_hold_pixels(std::span<const AxisSpan> spans) {
  return std::all_of(spans.begin(), spans.end(), [](AxisSpan s) { return s.start < s.end; });
}

// Raw (unconditioned) averages of the sw x sh sub-blocks, row-major, and of `cell_rect` when given.
SampleColors average_subblocks(const RgbaView& image, CellPosition cell, std::size_t sw, std::size_t sh,
                               SampleAveraging averaging, const PixelBounds* cell_rect, Rgbf* cell_mean) {
  assert(sw <= 8 && sh <= 8 && sw * sh <= MAX_CELL_SAMPLES && "sampling grids are at most 4 x 8");
  SampleColors blocks;
  std::array<Rgbf, MAX_CELL_SAMPLES> means{};
  std::array<AxisSpan, 8> xs;
  std::array<AxisSpan, 8> ys;
  subblock_spans(cell, sw, sh, image, xs, ys);
  const std::span<const AxisSpan> columns = std::span(xs).first(sw);
  const std::span<const AxisSpan> rows = std::span(ys).first(sh);
  if (image_holds_pixels(image) && spans_hold_pixels(columns) && spans_hold_pixels(rows)) {
    average_rectangles(image, columns, rows, cell_rect, averaging, means, cell_mean);
  } else {
    // A view without its pixels, or rectangles outside it: average one by one, as average_region
    // does (black where there is nothing to read).
    for (std::size_t j = 0; j < sh; ++j) {
      for (std::size_t i = 0; i < sw; ++i) {
        means[j * sw + i] = average_region_by(averaging, image, {xs[i].start, ys[j].start, xs[i].end, ys[j].end});
      }
    }
    if (cell_rect != nullptr) {
      *cell_mean = average_region_by(averaging, image, *cell_rect);
    }
  }
  for (std::size_t k = 0; k < sw * sh; ++k) {
    blocks.push_back(means[k]);
  }
  return blocks;
}

SampleColors condition_blocks(const SampleColors& blocks, Rgbf cell_average, const GeometricScanSettings& scan) {
  const Conditioning condition(cell_average, scan);
  SampleColors samples;
  for (const Rgbf& block : blocks) {
    samples.push_back(condition(block));
  }
  return samples;
}

// round(clamp(c, 0, 1) * 255) half away from zero, the byte quantize_channel gives, without a call
// into the maths library: the scaled value is never negative, so rounding is truncation plus one
// when the (exact) fraction reaches one half.
inline std::uint32_t quantize_unit(float c) {
  // The same comparisons as quantize_channel: a NaN channel lands on 0.
  // std::max (0, c) is c > 0 ? c : 0 and std::min (1, p) is p < 1 ? p : 1: branch-free min/max.
  const float positive = std::max(0.0f, c);
  const float clamped = std::min(1.0f, positive);
  const float scaled = clamped * 255.0f;
  const auto whole = static_cast<std::int32_t>(scaled);
  const std::int32_t up = scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0;
  return static_cast<std::uint32_t>(whole + up);
}

inline std::uint32_t quantize_packed(Rgbf c) {
  return quantize_unit(c.r) | (quantize_unit(c.g) << 8) | (quantize_unit(c.b) << 16);
}

}  // namespace

std::uint32_t quantized_packed_rgb(Rgbf c) { return quantize_packed(c); }

namespace {

// The channels of a cell's samples, flat (R, G, B of sample 0, then of sample 1, ...), with room
// for whole steps of four and of twelve.
constexpr std::size_t CHANNELS = MAX_CELL_SAMPLES * 3;
static_assert(CHANNELS % 12 == 0, "whole steps of three vectors");

// quantize_unit of the first 3 * count channels, packed per sample. The channels side by side,
// four at a time: the same comparisons, product, truncation and half-step test as quantize_unit,
// lane by lane.
void quantize_channels(const float* channels, std::size_t count, std::uint32_t* packed) {
  const std::size_t n = count * 3;
  alignas(16) std::int32_t bytes[CHANNELS];
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  for (; k + 4 <= n; k += 4) {
    // max (c, 0) is c > 0 ? c : 0 and min (p, 1) is p < 1 ? p : 1, NaN included.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_load_ps(channels + k), zero), one);
    const __m128 scaled = _mm_mul_ps(clamped, scale);
    const __m128i whole = _mm_cvttps_epi32(scaled);
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(scaled, _mm_cvtepi32_ps(whole)), half);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes + k), _mm_sub_epi32(whole, _mm_castps_si128(up)));
  }
#endif
  for (; k < n; ++k) {
    bytes[k] = static_cast<std::int32_t>(quantize_unit(channels[k]));
  }
  for (std::size_t i = 0; i < count; ++i) {
    packed[i] = static_cast<std::uint32_t>(bytes[3 * i]) | (static_cast<std::uint32_t>(bytes[3 * i + 1]) << 8) |
                (static_cast<std::uint32_t>(bytes[3 * i + 2]) << 16);
  }
}

}  // namespace

void quantize_samples(std::span<const Rgbf> colors, std::span<std::uint32_t> packed) {
  assert(colors.size() <= MAX_CELL_SAMPLES && packed.size() >= colors.size() && "one cell's samples");
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "a colour is three floats");
  const std::size_t count = std::min(colors.size(), MAX_CELL_SAMPLES);
  alignas(16) float channels[CHANNELS];
  std::memcpy(channels, colors.data(), count * 3 * sizeof(float));
  quantize_channels(channels, count, packed.data());
}

namespace {

Rgbf average_clipped(const RgbaView& image, PixelBounds bounds, SampleAveraging averaging) {
  if (!image_holds_pixels(image)) {
    return {};
  }
  const PixelBounds b = clip_to_image(bounds, image);
  if (b.x0 >= b.x1 || b.y0 >= b.y1) {
    return {};
  }
  const AxisSpan xs{b.x0, b.x1};
  const AxisSpan ys{b.y0, b.y1};
  Rgbf mean{};
  average_rectangles(image, {&xs, 1}, {&ys, 1}, nullptr, averaging, {&mean, 1}, nullptr);
  return mean;
}

}  // namespace

Rgbf average_region(const RgbaView& image, PixelBounds bounds) {
  return average_clipped(image, bounds, SampleAveraging::Plain);
}

Rgbf average_region_interlaced(const RgbaView& image, PixelBounds bounds) {
  return average_clipped(image, bounds, SampleAveraging::Interlaced);
}

void cell_passes_of_row(const RgbaView& image, const CellLayout& layout, std::size_t y, std::size_t first_x,
                        SampleAveraging averaging, SampleGrid grid, std::span<CellPass> out) {
  const std::size_t n = std::min(out.size(), layout.cols() - std::min(first_x, layout.cols()));
  const std::size_t sw = grid.sw;
  const std::size_t sh = grid.sh;
  const auto cell_by_cell = [&] {
    for (std::size_t c = 0; c < n; ++c) {
      out[c] = average_cell_and_subblocks(image, {first_x + c, y, layout.cols(), layout.rows(), &layout}, averaging,
                                          grid);
    }
  };
  if (n == 0 || !image_holds_pixels(image) || sw == 0 || sh == 0 || sw > CELL_ROW_SPLIT_MAX ||
      sw * sh > MAX_CELL_SAMPLES) {
    cell_by_cell();
    return;
  }
  // Clipped to the view, in case it is smaller than the grid's image.
  bool all_hold_pixels = true;
  const auto clipped = [&](std::pair<std::size_t, std::size_t> span, std::size_t size) {
    const AxisSpan s = clip_span(span, size);
    all_hold_pixels = all_hold_pixels && s.start < s.end;
    return s;
  };
  thread_local std::vector<AxisSpan> cell_xs;
  thread_local std::vector<AxisSpan> sub_xs;
  cell_xs.resize(n);
  sub_xs.resize(n * sw);
  for (std::size_t c = 0; c < n; ++c) {
    cell_xs[c] = clipped(layout.column_span(first_x + c, 0, 1), image.width);
    for (std::size_t i = 0; i < sw; ++i) {
      sub_xs[c * sw + i] = clipped(layout.column_span(first_x + c, i, sw), image.width);
    }
  }
  const AxisSpan cell_ys = clipped(layout.row_span(y, 0, 1), image.height);
  std::array<AxisSpan, MAX_CELL_SAMPLES> sub_ys;
  for (std::size_t j = 0; j < sh; ++j) {
    sub_ys[j] = clipped(layout.row_span(y, j, sh), image.height);
  }
  if (!all_hold_pixels) {
    cell_by_cell();
    return;
  }
  thread_local std::vector<Rgbf> cell_means;
  thread_local std::vector<Rgbf> sub_means;
  cell_means.resize(n);
  sub_means.resize(n * sw * sh);
  average_cell_row(image, cell_xs, cell_ys, sub_xs, std::span(sub_ys).first(sh), averaging, cell_means, sub_means);
  for (std::size_t c = 0; c < n; ++c) {
    CellPass& pass = out[c];
    pass.average = cell_means[c];
    pass.grid = grid;
    pass.blocks = SampleColors(std::span<const Rgbf>(sub_means).subspan(c * sw * sh, sw * sh));
  }
}

void average_cells_of_row(const RgbaView& image, const CellLayout& layout, std::size_t y, std::size_t first_x,
                          SampleAveraging averaging, std::span<Rgbf> out) {
  std::vector<CellPass> passes(out.size());
  cell_passes_of_row(image, layout, y, first_x, averaging, {1, 1}, passes);
  const std::size_t n = std::min(out.size(), layout.cols() - std::min(first_x, layout.cols()));
  for (std::size_t c = 0; c < n; ++c) {
    out[c] = passes[c].average;
  }
}

CellPass average_cell_and_subblocks(const RgbaView& image, CellPosition cell, SampleAveraging averaging,
                                    SampleGrid grid) {
  CellPass pass;
  pass.grid = grid;
  const PixelBounds rect = clip_to_image(
      cell.layout != nullptr ? cell.layout->cell(cell.x, cell.y) : region_bounds(cell, image.width, image.height),
      image);
  const bool cell_has_pixels = rect.x0 < rect.x1 && rect.y0 < rect.y1;
  pass.blocks = average_subblocks(image, cell, grid.sw, grid.sh, averaging, cell_has_pixels ? &rect : nullptr,
                                  &pass.average);
  return pass;
}

Rgbf average_region_by(SampleAveraging averaging, const RgbaView& image, PixelBounds bounds) {
  return averaging == SampleAveraging::Interlaced ? average_region_interlaced(image, bounds)
                                                  : average_region(image, bounds);
}

Rgbf condition_sample(Rgbf s, Rgbf a, const GeometricScanSettings& scan) { return Conditioning(a, scan)(s); }

SampleColors sample_cell_rgbs(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                              const GeometricScanSettings& scan, std::size_t sw, std::size_t sh,
                              SampleAveraging averaging) {
  return condition_blocks(average_subblocks(image, cell, sw, sh, averaging, nullptr, nullptr), cell_average, scan);
}

SampleColors sample_cell_rgbs(const RgbaView& image, CellPosition cell, const CellPass& pass,
                              const GeometricScanSettings& scan, SampleGrid grid, SampleAveraging averaging) {
  if (pass.grid == grid) {
    return condition_blocks(pass.blocks, pass.average, scan);
  }
  return sample_cell_rgbs(image, cell, pass.average, scan, grid.sw, grid.sh, averaging);
}

namespace {

// The palette indices of a cell's quantised samples.
SampleIndices indices_of_quantized(std::span<const std::uint32_t> quantized, const NearestPaletteLookup& lookup) {
  // Neighbouring samples often quantise to the same colour: a repeat of the last one is not asked
  // again. Searching for earlier repeats costs more than the lookup's memo it would save.
  SampleIndices indices;
  std::uint32_t last_packed = 0;
  std::size_t last_index = 0;
  bool have_last = false;
  for (std::size_t i = 0; i < quantized.size(); ++i) {
    const std::uint32_t packed = quantized[i];
    if (!have_last || packed != last_packed) {
      last_index = static_cast<std::size_t>(lookup.nearest_packed(packed));
      last_packed = packed;
      have_last = true;
    }
    indices.push_back(last_index);
  }
  return indices;
}

// The palette indices of the conditioned sub-block averages of a pass: without monochrome the
// channels are conditioned and quantised side by side, never stored as colours.
SampleIndices pass_palette_indices(const CellPass& pass, const GeometricScanSettings& scan,
                                   const NearestPaletteLookup& lookup) {
  const Conditioning condition(pass.average, scan);
  std::array<std::uint32_t, MAX_CELL_SAMPLES> quantized;
  const std::size_t count = pass.blocks.size();
  if (condition.monochrome()) {
    quantize_samples(condition_blocks(pass.blocks, pass.average, scan), quantized);
  } else {
    // The channels past the samples, up to the end of the last step of twelve, are zeros.
    alignas(16) float channels[CHANNELS];
    const std::size_t n = count * 3;
    std::memcpy(channels, pass.blocks.data(), n * sizeof(float));
    std::fill(channels + n, channels + std::min(CHANNELS, (n + 11) / 12 * 12), 0.0f);
    condition.condition_channels(channels, count);
    quantize_channels(channels, count, quantized.data());
  }
  return indices_of_quantized(std::span(quantized).first(count), lookup);
}

}  // namespace

SampleIndices sample_palette_indices(const SampleColors& colors, const NearestPaletteLookup& lookup) {
  std::array<std::uint32_t, MAX_CELL_SAMPLES> quantized;
  quantize_samples(colors, quantized);
  return indices_of_quantized(std::span(quantized).first(colors.size()), lookup);
}

SampleIndices sample_cell_palette_indices(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                          const GeometricScanSettings& scan, const NearestPaletteLookup& lookup,
                                          std::size_t sw, std::size_t sh, SampleAveraging averaging) {
  return sample_palette_indices(sample_cell_rgbs(image, cell, cell_average, scan, sw, sh, averaging), lookup);
}

SampleGrid first_scan_grid(ScanResolution resolution) {
  return resolution == ScanResolution::Block8x16Sample4x4 ? SampleGrid{4, 4} : SampleGrid{2, 2};
}

CellSamples sample_cell_indices_for_scan(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                         const ConversionSettings& settings, const NearestPaletteLookup& lookup,
                                         SampleAveraging averaging) {
  CellPass pass;
  pass.average = cell_average;
  return sample_cell_indices_for_scan(image, cell, pass, settings, lookup, averaging);
}

CellSamples sample_cell_indices_for_scan(const RgbaView& image, CellPosition cell, const CellPass& pass,
                                         const ConversionSettings& settings, const NearestPaletteLookup& lookup,
                                         SampleAveraging averaging) {
  const GeometricScanSettings& scan = settings.geometric_scan;
  const auto indices_of = [&](SampleGrid grid) {
    if (pass.grid == grid) {
      return CellSamples{grid.sw, grid.sh, pass_palette_indices(pass, scan, lookup)};
    }
    return CellSamples{grid.sw, grid.sh,
                       sample_palette_indices(sample_cell_rgbs(image, cell, pass, scan, grid, averaging), lookup)};
  };
  switch (scan.scan_resolution) {
    case ScanResolution::Block4x8Sample2x2: return indices_of({2, 2});
    case ScanResolution::AdaptiveMixed: {
      const SampleColors coarse = sample_cell_rgbs(image, cell, pass, scan, {2, 2}, averaging);
      // A wide spread refines whatever the indices are: the coarse ones are never looked up.
      if (adaptive_spread_forces_refine(coarse, scan.pattern_bias)) {
        return indices_of({4, 4});
      }
      SampleIndices indices = sample_palette_indices(coarse, lookup);
      const float tolerance =
          adjusted_geometry_tolerance(scan.geometry_tolerance, settings.render_style.halfblock_curve_bias);
      if (adaptive_sampling_should_refine(coarse, indices, tolerance, scan.pattern_bias)) {
        return indices_of({4, 4});
      }
      return {2, 2, indices};
    }
    case ScanResolution::Block8x16Sample4x4:
    default: return indices_of({4, 4});
  }
}

}  // namespace quib
