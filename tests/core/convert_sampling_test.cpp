/*
 * Unit tests for laying cell rectangles over an image, averaging pixel regions, conditioning
 * samples, and turning a cell's sub-block samples into palette indices. image_of packs RGB triples
 * into row-major RGBA bytes with alpha 255, which each test wraps in an RgbaView of the given
 * size. The CellBounds tests check region_bounds and subregion_bounds against hand-worked
 * rounding, and check that CellLayout's tables give the same rectangles. The later tests run
 * averaging, condition_sample and a NearestPaletteLookup through the sampling calls, checking
 * row-major grid order, the even checker of interlaced sampling, and the grid size each scan
 * resolution picks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/cell_bounds.h"
#include "bench/synthetic_image.h"
#include "quibcore/convert/interlaced_sampling.h"

namespace quib {
namespace {

using Pixel = std::array<std::uint8_t, 3>;

std::vector<std::uint8_t> image_of(const std::vector<Pixel>& pixels) {
  std::vector<std::uint8_t> bytes;
  for (const Pixel& p : pixels) {
    // Four bytes per pixel, in the order the triple gives, with the alpha byte always 255.
    bytes.insert(bytes.end(), {p[0], p[1], p[2], 255});
  }
  return bytes;
}

std::vector<std::uint8_t> uniform_image(std::size_t w, std::size_t h, Pixel p) {
  return image_of(std::vector<Pixel>(w * h, p));
}

struct BoundsCase {
  CellPosition cell;
  std::size_t width;
  std::size_t height;
  PixelBounds expected;
};

// E.g. cell 1 of 3 over 10 pixels: floor(10 / 3) = 3 and ceil(20 / 3) = 7; cell 79 of 80 over one
// pixel: floor(79 / 80) = 0 and ceil(80 / 80) = 1.
TEST(CellBounds, CellRectanglesRoundOutward) {
  // floor(x / cols * W) and ceil((x + 1) / cols * W), worked by hand.
  const BoundsCase cases[] = {
      {{0, 0, 2, 1}, 16, 8, {0, 0, 8, 8}},
      {{1, 0, 2, 1}, 16, 8, {8, 0, 16, 8}},
      {{0, 0, 3, 1}, 10, 4, {0, 0, 4, 4}},
      {{1, 0, 3, 1}, 10, 4, {3, 0, 7, 4}},   // shares column 3 with its left neighbour
      {{2, 0, 3, 1}, 10, 4, {6, 0, 10, 4}},
      {{79, 39, 80, 40}, 1, 1, {0, 0, 1, 1}},  // far more cells than pixels
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell.x << "/" << c.cell.cols << " of " << c.width);
    EXPECT_EQ(region_bounds(c.cell, c.width, c.height), c.expected);
  }
}

TEST(CellBounds, TinyImageGivesEveryCellAPixel) {
  // Every cell of an 80 x 40 grid over a 3 x 3 image must be non-empty and lie inside the image.
  for (std::size_t y = 0; y < 40; ++y) {
    for (std::size_t x = 0; x < 80; ++x) {
      const PixelBounds b = region_bounds({x, y, 80, 40}, 3, 3);
      ASSERT_LT(b.x0, b.x1);
      ASSERT_LT(b.y0, b.y1);
      ASSERT_LE(b.x1, 3u);
      ASSERT_LE(b.y1, 3u);
    }
  }
  // 80 cells over 3 pixels: neighbours repeat the same pixel column.
  EXPECT_EQ(region_bounds({0, 0, 80, 40}, 3, 3), region_bounds({1, 0, 80, 40}, 3, 3));
}

TEST(CellBounds, SubregionsSplitTheCell) {
  // 4 x 4 sub-blocks of one 8 x 16 cell are 2 x 4 pixels each.
  EXPECT_EQ(subregion_bounds({0, 0, 1, 1}, 1, 2, 4, 4, 8, 16), (PixelBounds{2, 8, 4, 12}));
  // The second of two cells: the sub-blocks start at the cell's first pixel.
  EXPECT_EQ(subregion_bounds({1, 0, 2, 1}, 0, 0, 2, 2, 16, 16), (PixelBounds{8, 0, 12, 8}));
  // Finer than the image: still one pixel, inside the image.
  EXPECT_EQ(subregion_bounds({0, 0, 1, 1}, 3, 3, 4, 4, 2, 2), (PixelBounds{1, 1, 2, 2}));
}

TEST(CellBounds, LayoutTablesMatchTheDirectRectangles) {
  const struct {
    std::size_t cols, rows, width, height;
  } grids[] = {{7, 5, 100, 37}, {80, 40, 3, 3}, {13, 11, 5120, 2880}, {1, 1, 1, 1}};
  for (const auto& g : grids) {
    const CellLayout layout(g.cols, g.rows, g.width, g.height);
    for (std::size_t y = 0; y < g.rows; ++y) {
      for (std::size_t x = 0; x < g.cols; ++x) {
        const CellPosition cell{x, y, g.cols, g.rows};
        ASSERT_EQ(layout.cell(x, y), region_bounds(cell, g.width, g.height));
        for (std::size_t n : {2u, 3u, 4u}) {
          for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t i = 0; i < n; ++i) {
              ASSERT_EQ(layout.subregion(x, y, i, j, n, n), subregion_bounds(cell, i, j, n, n, g.width, g.height));
            }
          }
        }
        // Using the diagonal sub-block (k, k) gives both the column span and the row span from one
        // rectangle.
        for (std::size_t n : {1u, 2u, 3u, 4u, 8u}) {
          for (std::size_t k = 0; k < n; ++k) {
            const PixelBounds b = subregion_bounds(cell, k, k, n, n, g.width, g.height);
            ASSERT_EQ(layout.column_span(x, k, n), std::make_pair(b.x0, b.x1));
            ASSERT_EQ(layout.row_span(y, k, n), std::make_pair(b.y0, b.y1));
          }
        }
      }
    }
  }
}

TEST(CellBounds, NormalisationKeepsRectanglesInside) {
  // Expected results: a rectangle wholly outside is pulled to the last pixel, and an empty one is
  // widened to one pixel.
  EXPECT_EQ(normalize_bounds({5, 5, 9, 9}, 4, 4), (PixelBounds{3, 3, 4, 4}));
  EXPECT_EQ(normalize_bounds({1, 2, 1, 2}, 4, 4), (PixelBounds{1, 2, 2, 3}));
}

TEST(AverageRegion, MeansOfUnitChannels) {
  const auto bytes = image_of({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
  const RgbaView image{bytes, 2, 2};
  // Red, green, blue and white: each channel has two full pixels out of four, so 2 / 4 = 0.5.
  EXPECT_EQ(average_region(image, {0, 0, 2, 2}), (Rgbf{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(average_region(image, {1, 0, 2, 1}), (Rgbf{0.0f, 1.0f, 0.0f}));
  // Clipped to the image; nothing left gives black.
  EXPECT_EQ(average_region(image, {1, 1, 5, 5}), (Rgbf{1.0f, 1.0f, 1.0f}));
  // Starts at x = 2, the image width, so nothing is left.
  EXPECT_EQ(average_region(image, {2, 0, 4, 2}), (Rgbf{}));
}

TEST(AverageRegion, InterlacedTakesEvenCheckerOnly) {
  // Even pixels (x + y even) are red, odd ones blue.
  const auto bytes = image_of({{255, 0, 0}, {0, 0, 255}, {0, 0, 255}, {255, 0, 0}});
  const RgbaView image{bytes, 2, 2};
  // The even pixels (0, 0) and (1, 1) are both red, so the interlaced mean is pure red while the
  // plain mean is half red and half blue.
  EXPECT_EQ(average_region_interlaced(image, {0, 0, 2, 2}), (Rgbf{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(average_region(image, {0, 0, 2, 2}), (Rgbf{0.5f, 0.0f, 0.5f}));
  // A single odd pixel has no even pixel: the plain average of it.
  EXPECT_EQ(average_region_interlaced(image, {1, 0, 2, 1}), (Rgbf{0.0f, 0.0f, 1.0f}));
}

struct ConditionCase {
  const char* name;
  Rgbf sample;
  Rgbf average;
  float prefilter;
  bool monochrome;
  float boost;
  float level;
  Rgbf expected;
};

TEST(ConditionSample, PrefilterMonochromeContrastAndLevel) {
  const ConditionCase cases[] = {
      {"identity", {0.25f, 0.5f, 0.75f}, {0, 0, 0}, 0.0f, false, 1.0f, 0.0f, {0.25f, 0.5f, 0.75f}},
      {"pulled half way", {1, 0, 0}, {0, 0, 1}, 0.5f, false, 1.0f, 0.0f, {0.5f, 0.0f, 0.5f}},
      {"prefilter clamps to 1", {1, 0, 0}, {0, 1, 0}, 7.0f, false, 1.0f, 0.0f, {0.0f, 1.0f, 0.0f}},
      {"monochrome", {1, 0, 0}, {0, 0, 0}, 0.0f, true, 1.0f, 0.0f, {0.299f, 0.299f, 0.299f}},
      {"gain doubles around 0.5", {0.6f, 0.4f, 0.9f}, {0, 0, 0}, 0.0f, false, 2.0f, 0.0f, {0.7f, 0.3f, 1.0f}},
      {"gain floor 0.1", {1, 0, 0.5f}, {0, 0, 0}, 0.0f, false, -3.0f, 0.0f, {0.55f, 0.45f, 0.5f}},
      {"level adds a quarter", {0.5f, 0.9f, 0.1f}, {0, 0, 0}, 0.0f, false, 1.0f, 1.0f, {0.75f, 1.0f, 0.35f}},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeometricScanSettings scan;
    scan.prefilter_strength = c.prefilter;
    scan.monochrome = c.monochrome;
    scan.palette_boost = c.boost;
    scan.level_bias = c.level;
    const Rgbf out = condition_sample(c.sample, c.average, scan);
    // Within 1e-6, since the expected values are written as decimal floats.
    EXPECT_NEAR(out.r, c.expected.r, 1e-6f);
    EXPECT_NEAR(out.g, c.expected.g, 1e-6f);
    EXPECT_NEAR(out.b, c.expected.b, 1e-6f);
  }
}

TEST(SampleCell, GridsAreRowMajorOverTheCell) {
  // An 8 x 16 cell: red left half, blue right half.
  std::vector<Pixel> pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels.push_back(x < 4 ? Pixel{170, 0, 0} : Pixel{0, 0, 170});
    }
  }
  const auto bytes = image_of(pixels);
  const RgbaView image{bytes, 8, 16};
  const NearestPaletteLookup lookup(vga16_palette(), ColorMetric::Rgb);
  GeometricScanSettings scan;
  // With no prefilter, the cell's purple average does not pull the samples toward each other.
  scan.prefilter_strength = 0.0f;
  scan.palette_boost = 1.0f;
  const Rgbf average = average_region(image, {0, 0, 8, 16});
  const SampleIndices indices = sample_cell_palette_indices(image, {0, 0, 1, 1}, average, scan, lookup, 4, 4);
  ASSERT_EQ(indices.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    // Sample columns 0 and 1 cover pixels 0..3 (red) and columns 2 and 3 cover pixels 4..7 (blue),
    // in every sample row; the expected indices are 4 and 1.
    EXPECT_EQ(indices[i], i % 4 < 2 ? 4u : 1u) << "sample " << i;
  }
}

TEST(SampleCell, SamplesAreConditionedSubBlockAverages) {
  // Uneven cells (37 x 23 pixels over 5 x 3 cells) give sub-blocks of different widths.
  const auto bytes = synthetic::make_photo_like_image(37, 23);
  const RgbaView image{bytes, 37, 23};
  GeometricScanSettings scan;
  const CellLayout layout(5, 3, 37, 23);
  for (std::size_t y = 0; y < 3; ++y) {
    for (std::size_t x = 0; x < 5; ++x) {
      const CellPosition cell{x, y, 5, 3};
      const Rgbf average = average_region(image, region_bounds(cell, 37, 23));
      for (std::size_t n : {2u, 4u}) {
        const SampleColors direct = sample_cell_rgbs(image, cell, average, scan, n, n);
        // The same samples with rectangles from the layout; both are checked exactly against
        // conditioning each sub-block's average.
        const SampleColors laid_out = sample_cell_rgbs(image, {x, y, 5, 3, &layout}, average, scan, n, n);
        ASSERT_EQ(direct.size(), n * n);
        for (std::size_t j = 0; j < n; ++j) {
          for (std::size_t i = 0; i < n; ++i) {
            const Rgbf expected =
                condition_sample(average_region(image, subregion_bounds(cell, i, j, n, n, 37, 23)), average, scan);
            ASSERT_EQ(direct[j * n + i], expected);
            ASSERT_EQ(laid_out[j * n + i], expected);
          }
        }
      }
    }
  }
}

TEST(AverageRegion, RowOfCellsMatchesCellByCell) {
  const auto bytes = synthetic::make_photo_like_image(61, 17);
  const RgbaView image{bytes, 61, 17};
  const CellLayout layout(9, 4, 61, 17);
  std::vector<Rgbf> row(9);
  for (SampleAveraging averaging : {SampleAveraging::Plain, SampleAveraging::Interlaced}) {
    for (std::size_t y = 0; y < 4; ++y) {
      // Fills row[0..8] with the means of the whole row of cells, checked against one region
      // average per cell.
      average_cells_of_row(image, layout, y, 0, averaging, row);
      for (std::size_t x = 0; x < 9; ++x) {
        ASSERT_EQ(row[x], average_region_by(averaging, image, region_bounds({x, y, 9, 4}, 61, 17))) << x << ", " << y;
      }
      // From column 3 on, asking for more cells than the row has left.
      average_cells_of_row(image, layout, y, 3, averaging, row);
      for (std::size_t x = 3; x < 9; ++x) {
        ASSERT_EQ(row[x - 3], average_region_by(averaging, image, region_bounds({x, y, 9, 4}, 61, 17)));
      }
    }
  }
}

TEST(SampleCell, ScanResolutionChoosesTheGrid) {
  const auto flat = uniform_image(8, 16, {0, 170, 0});
  std::vector<Pixel> quarters;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Index (y < 8 ? 0 : 2) + (x < 4 ? 0 : 1) picks red top-left, green top-right, blue
      // bottom-left and yellow bottom-right.
      const Pixel colours[] = {{170, 0, 0}, {0, 170, 0}, {0, 0, 170}, {170, 170, 0}};
      quarters.push_back(colours[(y < 8 ? 0 : 2) + (x < 4 ? 0 : 1)]);
    }
  }
  const auto busy = image_of(quarters);
  const NearestPaletteLookup lookup(vga16_palette(), ColorMetric::None);
  struct Case {
    ScanResolution resolution;
    const std::vector<std::uint8_t>* bytes;
    std::size_t sw;
  } cases[] = {
      {ScanResolution::Block4x8Sample2x2, &busy, 2},
      {ScanResolution::Block8x16Sample4x4, &flat, 4},
      {ScanResolution::AdaptiveMixed, &flat, 2},  // one colour: the coarse look is enough
      {ScanResolution::AdaptiveMixed, &busy, 4},  // four colours: refined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.resolution));
    ConversionSettings settings;
    settings.geometric_scan.scan_resolution = c.resolution;
    const RgbaView image{*c.bytes, 8, 16};
    for (SampleAveraging averaging : {SampleAveraging::Plain, SampleAveraging::Interlaced}) {
      // The average uses the same averaging as the sampling, so the plain and interlaced paths
      // each get their own cell mean.
      const Rgbf average = average_region_by(averaging, image, {0, 0, 8, 16});
      const CellSamples samples =
          sample_cell_indices_for_scan(image, {0, 0, 1, 1}, average, settings, lookup, averaging);
      EXPECT_EQ(samples.sw, c.sw);
      EXPECT_EQ(samples.sh, c.sw);
      EXPECT_EQ(samples.indices.size(), c.sw * c.sw);
    }
  }
}

TEST(SampleCell, SparseSamplersReadOnlyTheEvenChecker) {
  // Even pixels green, odd pixels red: the sparse samples see green only.
  std::vector<Pixel> pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // (x + y) even is green and odd is red, a checker across the whole 8 x 16 cell.
      pixels.push_back((x + y) % 2 == 0 ? Pixel{0, 170, 0} : Pixel{170, 0, 0});
    }
  }
  const auto bytes = image_of(pixels);
  const RgbaView image{bytes, 8, 16};
  const NearestPaletteLookup lookup(vga16_palette(), ColorMetric::None);
  GeometricScanSettings scan;
  const Rgbf average = average_region_interlaced(image, {0, 0, 8, 16});
  // Every sparse sample reads only green pixels, so every index must be 2.
  for (std::size_t index : sample_cell_palette_indices_sparse(image, {0, 0, 1, 1}, average, scan, lookup, 4, 4)) {
    EXPECT_EQ(index, 2u);
  }
  const SampleColors plain = sample_cell_rgbs(image, {0, 0, 1, 1}, average, scan, 2, 2);
  const SampleColors sparse = sample_cell_rgbs_sparse(image, {0, 0, 1, 1}, average, scan, 2, 2);
  // Plain sample 0 covers a 4 x 8 block that is half red, so it holds more red than the sparse
  // sample, which sees only green.
  EXPECT_GT(plain[0].r, sparse[0].r);
}

}  // namespace
}  // namespace quib
