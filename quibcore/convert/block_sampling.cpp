#include "quibcore/convert/block_sampling.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "quibcore/convert/adaptive_sampling.h"
#include "quibcore/convert/geometric_scan.h"

namespace quib {
namespace {

// c / 255.0f for every byte, so the per-pixel division becomes a lookup with identical values.
const std::array<float, 256>& unit_channel_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (std::size_t c = 0; c < t.size(); ++c) {
      t[c] = static_cast<float>(c) / 255.0f;
    }
    return t;
  }();
  return table;
}

// std::clamp without branches (they mispredict on noisy samples); the same result for every
// input, NaN included.
inline float clamp_branchless(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Called once per sample: kept inline in the sampling loop.
[[gnu::always_inline]] inline Rgbf condition(Rgbf s, Rgbf a, const GeometricScanSettings& scan) {
  const float p = clamp_branchless(scan.prefilter_strength, 0.0f, 1.0f);
  const float keep = 1.0f - p;
  s = {s.r * keep + a.r * p, s.g * keep + a.g * p, s.b * keep + a.b * p};
  if (scan.monochrome) {
    const float grey = 0.299f * s.r + 0.587f * s.g + 0.114f * s.b;
    s = {grey, grey, grey};
  }
  const float gain = std::max(scan.palette_boost, 0.1f);
  const float offset = scan.level_bias * 0.25f;
  const auto level = [&](float t) { return clamp_branchless((t - 0.5f) * gain + 0.5f + offset, 0.0f, 1.0f); };
  return {level(s.r), level(s.g), level(s.b)};
}

// The rectangle clipped to the image; empty when it lies outside.
PixelBounds clip_to_image(PixelBounds b, const RgbaView& image) {
  b.x1 = std::min(b.x1, image.width);
  b.y1 = std::min(b.y1, image.height);
  b.x0 = std::min(b.x0, b.x1);
  b.y0 = std::min(b.y0, b.y1);
  return b;
}

bool image_holds_pixels(const RgbaView& image) {
  return image.width > 0 && image.height > 0 && image.pixels.size() / 4 / image.width >= image.height;
}

// Sums every `step`-th pixel of each row, starting at the first column whose x + y has the parity
// `first_parity` (step 1 takes every pixel); the sums run in row-major order.
Rgbf sum_pixels(const RgbaView& image, PixelBounds b, std::size_t step, std::size_t first_parity,
                std::size_t& count) {
  const std::array<float, 256>& unit = unit_channel_table();
  const std::uint8_t* pixels = image.pixels.data();
  float r = 0.0f;
  float g = 0.0f;
  float bl = 0.0f;
  count = 0;
  for (std::size_t y = b.y0; y < b.y1; ++y) {
    std::size_t x = b.x0;
    if (step == 2 && (x + y) % 2 != first_parity) {
      ++x;
    }
    const std::uint8_t* p = pixels + (y * image.width + x) * 4;
    for (; x < b.x1; x += step, p += 4 * step) {
      r += unit[p[0]];
      g += unit[p[1]];
      bl += unit[p[2]];
      ++count;
    }
  }
  return {r, g, bl};
}

Rgbf mean(Rgbf sum, std::size_t count) {
  if (count == 0) {
    return {};
  }
  const auto n = static_cast<float>(count);
  return {sum.r / n, sum.g / n, sum.b / n};
}

// average_region of N rectangles that share their rows, side by side in one sample row. Each
// rectangle keeps its own sums in its own row-major order, so the means are those of
// average_region; walking the N rectangles together only lets their sums proceed in parallel.
template <std::size_t N>
void average_side_by_side(const RgbaView& image, const std::array<PixelBounds, N>& rects,
                          std::array<Rgbf, N>& means) {
  const std::array<float, 256>& unit = unit_channel_table();
  std::array<PixelBounds, N> clipped;
  std::array<std::size_t, N> widths;
  std::size_t widest = 0;
  for (std::size_t i = 0; i < N; ++i) {
    clipped[i] = clip_to_image(rects[i], image);
    widths[i] = clipped[i].x1 - clipped[i].x0;
    widest = std::max(widest, widths[i]);
  }
  const std::size_t y0 = clipped[0].y0;
  const std::size_t y1 = clipped[0].y1;
  std::array<float, N> r{};
  std::array<float, N> g{};
  std::array<float, N> b{};
  for (std::size_t y = y0; y < y1; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * image.width * 4;
    for (std::size_t k = 0; k < widest; ++k) {
      // Unrolled so that every sum stays in a register.
#pragma GCC unroll 4
      for (std::size_t i = 0; i < N; ++i) {
        if (k < widths[i]) {
          const std::uint8_t* p = row + (clipped[i].x0 + k) * 4;
          r[i] += unit[p[0]];
          g[i] += unit[p[1]];
          b[i] += unit[p[2]];
        }
      }
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    means[i] = mean({r[i], g[i], b[i]}, widths[i] * (y1 - y0));
  }
}

template <std::size_t N>
bool share_rows(const std::array<PixelBounds, N>& rects) {
  for (const PixelBounds& r : rects) {
    if (r.y0 != rects[0].y0 || r.y1 != rects[0].y1) {
      return false;
    }
  }
  return true;
}

// One sample row of sw sub-blocks, conditioned, appended to `samples`.
template <std::size_t N>
bool sample_row_side_by_side(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                             const GeometricScanSettings& scan, std::size_t j, std::size_t sh,
                             SampleColors& samples) {
  std::array<PixelBounds, N> rects;
  for (std::size_t i = 0; i < N; ++i) {
    rects[i] = cell_subregion(cell, i, j, N, sh, image.width, image.height);
  }
  if (!share_rows(rects)) {
    return false;
  }
  std::array<Rgbf, N> means;
  average_side_by_side(image, rects, means);
  for (const Rgbf& m : means) {
    samples.push_back(condition(m, cell_average, scan));
  }
  return true;
}

}  // namespace

Rgbf average_region(const RgbaView& image, PixelBounds bounds) {
  if (!image_holds_pixels(image)) {
    return {};
  }
  std::size_t count = 0;
  const Rgbf sum = sum_pixels(image, clip_to_image(bounds, image), 1, 0, count);
  return mean(sum, count);
}

Rgbf average_region_interlaced(const RgbaView& image, PixelBounds bounds) {
  if (!image_holds_pixels(image)) {
    return {};
  }
  const PixelBounds clipped = clip_to_image(bounds, image);
  std::size_t count = 0;
  const Rgbf sum = sum_pixels(image, clipped, 2, 0, count);
  if (count == 0) {
    return average_region(image, clipped);
  }
  return mean(sum, count);
}

void average_cells_of_row(const RgbaView& image, const CellLayout& layout, std::size_t y, std::size_t first_x,
                          SampleAveraging averaging, std::span<Rgbf> out) {
  const std::size_t cols = std::min(out.size(), layout.cols() - std::min(first_x, layout.cols()));
  std::size_t x = 0;
  if (averaging == SampleAveraging::Plain && image_holds_pixels(image)) {
    // Cells of one row share their pixel rows: four at a time keeps four sums going at once.
    constexpr std::size_t GROUP = 4;
    for (; x + GROUP <= cols; x += GROUP) {
      std::array<PixelBounds, GROUP> rects;
      for (std::size_t i = 0; i < GROUP; ++i) {
        rects[i] = layout.cell(first_x + x + i, y);
      }
      std::array<Rgbf, GROUP> means;
      average_side_by_side(image, rects, means);
      std::copy(means.begin(), means.end(), out.begin() + static_cast<std::ptrdiff_t>(x));
    }
  }
  for (; x < cols; ++x) {
    out[x] = average_region_by(averaging, image, layout.cell(first_x + x, y));
  }
}

Rgbf average_region_by(SampleAveraging averaging, const RgbaView& image, PixelBounds bounds) {
  return averaging == SampleAveraging::Interlaced ? average_region_interlaced(image, bounds)
                                                  : average_region(image, bounds);
}

Rgbf condition_sample(Rgbf s, Rgbf a, const GeometricScanSettings& scan) { return condition(s, a, scan); }

SampleColors sample_cell_rgbs(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                              const GeometricScanSettings& scan, std::size_t sw, std::size_t sh,
                              SampleAveraging averaging) {
  assert(sw * sh <= MAX_CELL_SAMPLES && "sampling grids are at most 4 x 8");
  SampleColors samples;
  const bool side_by_side = averaging == SampleAveraging::Plain && image_holds_pixels(image);
  for (std::size_t j = 0; j < sh; ++j) {
    if (side_by_side && sw == 4 && sample_row_side_by_side<4>(image, cell, cell_average, scan, j, sh, samples)) {
      continue;
    }
    if (side_by_side && sw == 2 && sample_row_side_by_side<2>(image, cell, cell_average, scan, j, sh, samples)) {
      continue;
    }
    for (std::size_t i = 0; i < sw; ++i) {
      const PixelBounds sub = cell_subregion(cell, i, j, sw, sh, image.width, image.height);
      samples.push_back(condition(average_region_by(averaging, image, sub), cell_average, scan));
    }
  }
  return samples;
}

SampleIndices sample_palette_indices(const SampleColors& colors, const NearestPaletteLookup& lookup) {
  SampleIndices indices;
  for (const Rgbf& c : colors) {
    indices.push_back(static_cast<std::size_t>(lookup.nearest(c)));
  }
  return indices;
}

SampleIndices sample_cell_palette_indices(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                          const GeometricScanSettings& scan, const NearestPaletteLookup& lookup,
                                          std::size_t sw, std::size_t sh, SampleAveraging averaging) {
  return sample_palette_indices(sample_cell_rgbs(image, cell, cell_average, scan, sw, sh, averaging), lookup);
}

CellSamples sample_cell_indices_for_scan(const RgbaView& image, CellPosition cell, Rgbf cell_average,
                                         const ConversionSettings& settings, const NearestPaletteLookup& lookup,
                                         SampleAveraging averaging) {
  const GeometricScanSettings& scan = settings.geometric_scan;
  switch (scan.scan_resolution) {
    case ScanResolution::Block4x8Sample2x2:
      return {2, 2, sample_cell_palette_indices(image, cell, cell_average, scan, lookup, 2, 2, averaging)};
    case ScanResolution::AdaptiveMixed: {
      const SampleColors coarse = sample_cell_rgbs(image, cell, cell_average, scan, 2, 2, averaging);
      SampleIndices indices = sample_palette_indices(coarse, lookup);
      const float tolerance =
          adjusted_geometry_tolerance(scan.geometry_tolerance, settings.render_style.halfblock_curve_bias);
      if (adaptive_sampling_should_refine(coarse, indices, tolerance, scan.pattern_bias)) {
        return {4, 4, sample_cell_palette_indices(image, cell, cell_average, scan, lookup, 4, 4, averaging)};
      }
      return {2, 2, indices};
    }
    case ScanResolution::Block8x16Sample4x4:
    default:
      return {4, 4, sample_cell_palette_indices(image, cell, cell_average, scan, lookup, 4, 4, averaging)};
  }
}

}  // namespace quib
