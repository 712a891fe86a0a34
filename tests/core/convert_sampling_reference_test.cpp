// The samplers against a plain pixel-by-pixel walk: every mean must be bit-identical to summing
// c / 255.0f per pixel in row-major order and dividing by the count.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/color_pair.h"
#include "tests/core/convert_walk_reference.h"

namespace quib {
namespace {

// ASSERT_EQ on floats is an exact comparison, so even a one-ulp difference from the walk fails;
// NaN never compares equal, so a NaN mean always fails.
void expect_bits_equal(Rgbf actual, Rgbf expected) {
  // Bit-identical, not merely close: compare the floats exactly.
  ASSERT_EQ(actual.r, expected.r);
  ASSERT_EQ(actual.g, expected.g);
  ASSERT_EQ(actual.b, expected.b);
}

TEST(SamplingReference, EveryByteBecomesItsUnitFloat) {
  // A 256 x 1 RGBA image with four bytes per pixel and alpha 0; XOR with 0x5A permutes 0..255, so
  // every byte value turns up once in each of the three colour channels along the row.
  TestImage image{256, 1, {}};
  for (int c = 0; c < 256; ++c) {
    image.bytes.insert(image.bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                                           static_cast<std::uint8_t>(c ^ 0x5A), 0});
  }
  // A one-pixel region's mean is that pixel's own c / 255.0f per channel, so this covers the whole
  // byte-to-float conversion.
  for (std::size_t x = 0; x < 256; ++x) {
    SCOPED_TRACE(x);
    expect_bits_equal(average_region(image.view(), {x, 0, x + 1, 1}), reference_average(image, {x, 0, x + 1, 1}, false));
  }
  // Wide rows go through the whole-row conversion in blocks of pixels and a tail.
  for (std::size_t width : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 255u, 256u}) {
    expect_bits_equal(average_region(image.view(), {256 - width, 0, 256, 1}),
                      reference_average(image, {256 - width, 0, 256, 1}, false));
  }
}

TEST(SamplingReference, RegionAveragesMatchTheWalk) {
  const struct {
    std::size_t width, height;
  } sizes[] = {{1, 1}, {3, 2}, {17, 9}, {61, 37}};
  // Fixed seed 77, so the same rectangles are drawn on every run and a failure can be reproduced.
  std::mt19937 rng(77u);
  for (const auto& size : sizes) {
    const TestImage image = random_image(size.width, size.height, static_cast<std::uint32_t>(size.width));
    // Coordinates run up to two past the image edge; min and max below order the corners, so x0 <=
    // x1 always, and equal draws give an empty rectangle.
    std::uniform_int_distribution<std::size_t> x_of(0, size.width + 2);
    std::uniform_int_distribution<std::size_t> y_of(0, size.height + 2);
    for (int trial = 0; trial < 200; ++trial) {
      // Some rectangles reach past the image or hold nothing.
      const std::size_t xa = x_of(rng);
      const std::size_t xb = x_of(rng);
      const std::size_t ya = y_of(rng);
      const std::size_t yb = y_of(rng);
      // E.g. xa = 5, xb = 2 gives x0 = 2, x1 = 5.
      const PixelBounds b{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " [" << b.x0 << ", " << b.y0 << ", "
                                      << b.x1 << ", " << b.y1 << ")");
      // The same rectangle is checked both ways; the walk's last argument selects the interlaced
      // checker.
      expect_bits_equal(average_region(image.view(), b), reference_average(image, b, false));
      expect_bits_equal(average_region_interlaced(image.view(), b), reference_average(image, b, true));
    }
  }
}

// A cols x rows grid of cells laid over a width x height image.
struct GridOverImage {
  std::size_t cols, rows, width, height;
};

// check (g, image, layout, averaging, grid) for every grid over its own random image, plain and
// interlaced, on every sampling grid.
template <class Check>
void for_each_sampling(std::span<const GridOverImage> grids, std::span<const SampleGrid> sampling_grids,
                       Check check) {
  for (const GridOverImage& g : grids) {
    // The seed mixes cols and rows, e.g. {7, 5, ...} seeds with 7 * 31 + 5 = 222, so each grid
    // gets its own reproducible image.
    const TestImage image = random_image(g.width, g.height, static_cast<std::uint32_t>(g.cols * 31 + g.rows));
    // The layout is built once per grid and shared by every averaging and sampling-grid
    // combination that check sees.
    const CellLayout layout(g.cols, g.rows, g.width, g.height);
    for (SampleAveraging averaging : {SampleAveraging::Plain, SampleAveraging::Interlaced}) {
      for (const SampleGrid grid : sampling_grids) {
        check(g, image, layout, averaging, grid);
      }
    }
  }
}

// A cell's pass against the walk: its average and each sub-block's.
void expect_pass_matches_walk(const CellPass& pass, const TestImage& image, CellPosition cell, SampleGrid grid,
                              bool interlaced) {
  // The cell's mean is taken against the walk over region_bounds of the cell, so the pass must
  // agree with the direct rectangle.
  expect_bits_equal(pass.average, reference_average(image, region_bounds(cell, image.width, image.height), interlaced));
  // Checked before indexing so a short block list fails here and is never read past its end.
  ASSERT_EQ(pass.blocks.size(), grid.sw * grid.sh);
  for (std::size_t j = 0; j < grid.sh; ++j) {
    for (std::size_t i = 0; i < grid.sw; ++i) {
      const PixelBounds block = subregion_bounds(cell, i, j, grid.sw, grid.sh, image.width, image.height);
      // Blocks are row-major: in a 4 x 8 grid, block (i = 1, j = 2) is at 2 * 4 + 1 = 9.
      expect_bits_equal(pass.blocks[j * grid.sw + i], reference_average(image, block, interlaced));
    }
  }
}

TEST(SamplingReference, CellPassesMatchTheWalk) {
  // Odd cell sizes, cells narrower and shorter than a pixel, and an exact split.
  const GridOverImage grids[] = {{7, 5, 61, 37}, {13, 11, 5, 3}, {3, 2, 64, 48}, {9, 4, 100, 17}, {2, 3, 1, 1}};
  const SampleGrid sampling_grids[] = {{2, 2}, {4, 4}, {4, 8}};
  // Only the prefilter is set; every other scan setting keeps its default.
  GeometricScanSettings scan;
  scan.prefilter_strength = 0.3f;
  for_each_sampling(grids, sampling_grids, [&](const GridOverImage& g, const TestImage& image, const CellLayout& layout,
                                               SampleAveraging averaging, SampleGrid grid) {
    const bool interlaced = averaging == SampleAveraging::Interlaced;
    for (std::size_t y = 0; y < g.rows; ++y) {
      for (std::size_t x = 0; x < g.cols; ++x) {
        SCOPED_TRACE(testing::Message() << g.cols << "x" << g.rows << " cells over " << g.width << "x" << g.height
                                        << ", cell " << x << ", " << y << ", grid " << grid.sw << "x" << grid.sh
                                        << (interlaced ? ", interlaced" : ""));
        const CellPosition direct{x, y, g.cols, g.rows};
        // Each cell is sampled twice, once computing its own rectangles and once reading them from
        // the layout; both are checked against the direct cell's rectangles, so the layout tables
        // must give identical bounds.
        for (const CellPosition cell : {direct, CellPosition{x, y, g.cols, g.rows, &layout}}) {
          const CellPass pass = average_cell_and_subblocks(image.view(), cell, averaging, grid);
          expect_pass_matches_walk(pass, image, direct, grid, interlaced);
          // Sampling from an existing pass: every sample must equal condition_sample of the
          // matching block and the cell average, bit for bit.
          const SampleColors samples = sample_cell_rgbs(image.view(), cell, pass, scan, grid, averaging);
          ASSERT_EQ(samples.size(), pass.blocks.size());
          for (std::size_t k = 0; k < samples.size(); ++k) {
            expect_bits_equal(samples[k], condition_sample(pass.blocks[k], pass.average, scan));
          }
        }
      }
    }
  });
}

TEST(SamplingReference, RowsOfCellPassesMatchTheWalk) {
  // Runs of small cells summed from one converted block, runs too large for one block split in
  // halves, and wide cells summed a pixel row at a time; runs starting mid-row and cut by the row end.
  const GridOverImage grids[] = {{37, 5, 61, 37}, {45, 3, 11, 4}, {40, 2, 400, 40}, {3, 2, 300, 200}, {24, 2, 24, 2}};
  const SampleGrid sampling_grids[] = {{1, 1}, {2, 2}, {4, 4}, {4, 8}};
  for_each_sampling(grids, sampling_grids, [&](const GridOverImage& g, const TestImage& image, const CellLayout& layout,
                                               SampleAveraging averaging, SampleGrid grid) {
    const bool interlaced = averaging == SampleAveraging::Interlaced;
    for (std::size_t y = 0; y < g.rows; ++y) {
      // Runs from column 0 and from column 5; on the 3-column grid a run from 5 has no cell to
      // check.
      for (std::size_t first_x : {std::size_t{0}, std::size_t{5}}) {
        // Room for a run of up to 32 cells; only cells inside the row are compared.
        std::array<CellPass, 32> passes;
        cell_passes_of_row(image.view(), layout, y, first_x, averaging, grid, passes);
        // E.g. 37 columns from 5 checks cells 5..36 (32 cells), and from 0 checks 0..31, leaving
        // the row end uncut.
        for (std::size_t x = first_x; x < std::min(g.cols, first_x + passes.size()); ++x) {
          SCOPED_TRACE(testing::Message() << g.cols << "x" << g.rows << " cells over " << g.width << "x" << g.height
                                          << ", cell " << x << ", " << y << " of a run from " << first_x << ", grid "
                                          << grid.sw << "x" << grid.sh << (interlaced ? ", interlaced" : ""));
          // Passes are stored from the start of the run, so cell x is at x - first_x.
          expect_pass_matches_walk(passes[x - first_x], image, {x, y, g.cols, g.rows}, grid, interlaced);
        }
      }
    }
  });
}

TEST(SamplingReference, SelectionCropsSampleTheirOwnPixels) {
  // A selection at an odd offset is cropped before conversion: its cells read the selected pixels,
  // and the interlaced checker starts at the crop's own corner.
  const TestImage image = random_image(53, 41, 5u);
  const struct {
    std::size_t x0, y0, width, height, cols, rows;
  } selections[] = {{0, 0, 53, 41, 6, 5}, {7, 3, 31, 22, 5, 4}, {13, 30, 3, 2, 4, 3}, {52, 40, 1, 1, 2, 2}};
  for (const auto& s : selections) {
    // The crop is its own image of width x height; cells are laid over the crop's size, not the
    // full image's.
    const TestImage part = crop(image, s.x0, s.y0, s.width, s.height);
    for (SampleAveraging averaging : {SampleAveraging::Plain, SampleAveraging::Interlaced}) {
      const bool interlaced = averaging == SampleAveraging::Interlaced;
      for (std::size_t y = 0; y < s.rows; ++y) {
        for (std::size_t x = 0; x < s.cols; ++x) {
          SCOPED_TRACE(testing::Message() << "selection at " << s.x0 << ", " << s.y0 << ", cell " << x << ", " << y);
          const CellPosition cell{x, y, s.cols, s.rows};
          const CellPass pass = average_cell_and_subblocks(part.view(), cell, averaging, {4, 4});
          // Moves a crop-relative rectangle into the full image, e.g. for the selection at (7, 3),
          // {0, 0, 2, 2} becomes {7, 3, 9, 5}; the walk gets the same offset as its checker
          // origin.
          const auto shifted = [&](PixelBounds b) {
            return PixelBounds{b.x0 + s.x0, b.y0 + s.y0, b.x1 + s.x0, b.y1 + s.y0};
          };
          expect_bits_equal(pass.average, reference_average(image, shifted(region_bounds(cell, s.width, s.height)),
                                                            interlaced, s.x0, s.y0));
          for (std::size_t k = 0; k < 16; ++k) {
            // k walks the 4 x 4 sub-blocks row-major: k = 6 is i = 2, j = 1.
            const PixelBounds sub = subregion_bounds(cell, k % 4, k / 4, 4, 4, s.width, s.height);
            expect_bits_equal(pass.blocks[k], reference_average(image, shifted(sub), interlaced, s.x0, s.y0));
          }
        }
      }
    }
  }
}

TEST(SamplingReference, ViewsWithoutTheirPixelsSampleBlack) {
  // 63 bytes, one short of a 4 x 4 RGBA view; the average and all four 2 x 2 blocks must come back
  // as a value-initialised Rgbf.
  const std::vector<std::uint8_t> short_buffer(4 * 4 * 4 - 1, 200);
  const RgbaView view{short_buffer, 4, 4};
  const CellPass pass = average_cell_and_subblocks(view, {0, 0, 1, 1}, SampleAveraging::Plain, {2, 2});
  expect_bits_equal(pass.average, {});
  ASSERT_EQ(pass.blocks.size(), 4u);
  for (const Rgbf& block : pass.blocks) {
    expect_bits_equal(block, {});
  }
}

TEST(SamplingReference, QuantisedColourIsTheLookupsOwn) {
  // Signed zeros, out-of-range values, NaN, both infinities, the smallest denormal and a value
  // just under half a byte step above zero.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               2.0f,
                               0.5f,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min(),
                               0.49999997f / 255.0f};
  // Every half step between two bytes and its neighbouring floats, where rounding decides.
  for (int k = 0; k < 256; ++k) {
    // For each byte k: the half step (k + 0.5) / 255, where rounding to the nearest byte changes,
    // and the exact step k / 255.
    for (const float centre : {(static_cast<float>(k) + 0.5f) / 255.0f, static_cast<float>(k) / 255.0f}) {
      float v = centre;
      // Three floats down, then seven in a row upward, so each centre is covered from three below
      // to three above; for k = 0 the steps toward 0 stay at 0, so that run starts at 0 and climbs
      // through the denormals.
      for (int step = 0; step < 3; ++step) {
        v = std::nextafter(v, 0.0f);
      }
      for (int step = 0; step < 7; ++step) {
        values.push_back(v);
        v = std::nextafter(v, 2.0f);
      }
    }
  }
  std::mt19937 rng(11u);
  // Random values spill 0.1 past both ends of the unit range.
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(unit(rng));
  }
  std::vector<Rgbf> colors;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Channels come from three different positions in the list, so one colour mixes unrelated
    // values, e.g. special values with random ones.
    const Rgbf c{values[i], values[(i * 7 + 3) % values.size()], values[(i * 13 + 5) % values.size()]};
    // The one-call packed quantisation must match quantising and then packing.
    ASSERT_EQ(quantized_packed_rgb(c), pack_rgb(quantize_rgb(c))) << c.r << " " << c.g << " " << c.b;
    colors.push_back(c);
  }
  // A cell's samples at once, in lists of every length a cell can have.
  std::array<std::uint32_t, MAX_CELL_SAMPLES> packed;
  // Lengths cycle 1, 2, ..., 32, 1, ... (32 % 32 + 1 = 1), each run starting where the last ended;
  // the loop stops at the first run that would pass the end of the list.
  for (std::size_t first = 0, length = 1; first + length <= colors.size(); first += length, length = length % 32 + 1) {
    const std::span<const Rgbf> cell = std::span(colors).subspan(first, length);
    quantize_samples(cell, packed);
    for (std::size_t k = 0; k < length; ++k) {
      ASSERT_EQ(packed[k], pack_rgb(quantize_rgb(cell[k]))) << cell[k].r << " " << cell[k].g << " " << cell[k].b;
    }
  }
}

TEST(SamplingReference, RepeatedColoursGetTheSameIndices) {
  // Samples with repeats, floats that quantise alike, and distinct colours, against one lookup per
  // sample.
  SampleColors colors;
  const Rgbf a{0.2f, 0.4f, 0.6f};
  // Off by 0.0001, under half a byte step (about 0.00196): 0.2 * 255 = 51 becomes 51.0255 and 0.6
  // * 255 = 153 becomes about 152.97, both rounding back to the bytes of a.
  const Rgbf a_alike{0.2f + 0.0001f, 0.4f, 0.6f - 0.0001f};
  const Rgbf b{0.9f, 0.1f, 0.1f};
  for (const Rgbf& c : {a, b, a, a_alike, Rgbf{0.5f, 0.5f, 0.5f}, b, Rgbf{}, Rgbf{1.0f, 1.0f, 1.0f}, a}) {
    colors.push_back(c);
  }
  for (const Palette* palette : {&vga16_palette(), &ansi256_palette()}) {
    for (ColorMetric metric : {ColorMetric::None, ColorMetric::Ciede2000, ColorMetric::Luma}) {
      const NearestPaletteLookup lookup(*palette, metric);
      // One call for all nine samples, including the repeats of a and b.
      const SampleIndices indices = sample_palette_indices(colors, lookup);
      ASSERT_EQ(indices.size(), colors.size());
      for (std::size_t k = 0; k < colors.size(); ++k) {
        // Each index is checked against a fresh nearest-colour search for that sample alone, so
        // repeats must get exactly the answer a search would give.
        EXPECT_EQ(indices[k], nearest_palette_index(colors[k], *palette, metric)) << k;
      }
    }
  }
}

TEST(SamplingReference, ColourCountsMatchAPlainTally) {
  const struct {
    const char* name;
    std::vector<std::size_t> indices;
    std::size_t palette_length;
  } cases[] = {
      {"16 colours", {3, 3, 1, 1, 15, 0, 3, 7}, 16},
      {"256 colours", {255, 16, 255, 200, 16, 16, 0, 255}, 256},
      {"indices past the palette are dropped", {1, 20, 1, 300, 20, 2}, 16},
      {"a dropped index past 255 beside its low byte", {44, 300, 44, 556, 3}, 256},
      {"indices past the slot table", {4000, 7, 4000, 256, 7, 4000, 1u << 20}, std::numeric_limits<std::size_t>::max()},
      {"nothing", {}, 16},
      {"more samples than a cell holds", {5, 1, 5, 9, 1, 5, 2, 2, 9, 5, 1, 5, 3, 5, 9, 1, 5, 2, 5, 9, 1, 5, 2, 2,
                                          9, 5, 1, 5, 3, 5, 9, 1, 5, 2, 5, 9, 0, 0, 8, 5},
       16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::size_t, std::size_t> tally;
    std::vector<std::size_t> first_seen;
    for (std::size_t index : c.indices) {
      // The tally counts only indices inside the palette, and first_seen keeps them in order of
      // first appearance; e.g. {3, 3, 1, 1, 15, 0, 3, 7} gives 3, 1, 15, 0, 7 with counts 3, 2, 1,
      // 1, 1.
      if (index < c.palette_length && tally[index]++ == 0) {
        first_seen.push_back(index);
      }
    }
    // 300 and 556 share the low byte 44 with 44 itself, but they fall outside a 256-entry palette,
    // so 44 must still count only 2.
    const ColorRanking counts = count_colors(c.indices, c.palette_length);
    ASSERT_EQ(counts.size(), first_seen.size());
    // Counts must come out in first-seen order, each with its own tally.
    for (std::size_t k = 0; k < counts.size(); ++k) {
      EXPECT_EQ(counts[k].index, first_seen[k]);
      EXPECT_EQ(counts[k].count, tally[first_seen[k]]);
    }
  }
}

}  // namespace
}  // namespace quib
