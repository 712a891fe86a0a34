// Whole grids of the converter against a plain cell-by-cell walk written from the building blocks:
// each cell's rectangle, a pixel-by-pixel average, each sub-block averaged, conditioned and matched
// with the plain palette search, then the mode's steps one call at a time (the ranking, the split
// test and the background choice in their plain forms). Whatever the driver shares between cells,
// threads or conversions must leave every cell as this walk makes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/adaptive_sampling.h"
#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/conversion_context.h"
#include "quibcore/convert/converter.h"
#include "quibcore/convert/coverage_ramp.h"
#include "quibcore/convert/geometric_scan.h"
#include "quibcore/convert/mode4_cell.h"
#include "quibcore/convert/mode4_tables.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/output_target.h"
#include "quibcore/convert/cell_blocks_plain.h"
#include "tests/core/convert_walk_reference.h"

namespace quib {
namespace {

// Random pixels, a third of them in flat patches, so that cells meet both noise and flat colour.
TestImage patchy_image(std::size_t width, std::size_t height, std::uint32_t seed) {
  // Seeded from the case, so each grid case gets the same image on every run.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> jitter(-6, 6);
  // Width x height x 4 bytes, filled below in row-major RGBA order.
  TestImage image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  // One base colour for the whole image; every flat patch jitters around it.
  const int base[3] = {byte(rng), byte(rng), byte(rng)};
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.bytes[(y * width + x) * 4];
      // Tiles are 5 pixels wide and 3 tall. Tile (0, 0) has sum 0 and is flat, tile (1, 0) has sum
      // 1 and is noise, so one tile in three along each diagonal run is flat.
      const bool flat = (x / 5 + y / 3) % 3 == 0;
      for (int c = 0; c < 3; ++c) {
        // Flat pixels stay within 6 of the base on each channel, clamped to 0..255; the others are
        // fully random.
        p[c] = static_cast<std::uint8_t>(flat ? std::clamp(base[c] + jitter(rng), 0, 255) : byte(rng));
      }
      // Alpha is random on every pixel, flat or not.
      p[3] = static_cast<std::uint8_t>(byte(rng));
    }
  }
  return image;
}

// Holds references to its image, settings and profile, so it must not outlive them. walk_grid
// builds a new Walk for each grid, so its memo never mixes palettes or metrics.
struct Walk {
  const TestImage& image;
  const ConversionSettings& settings;
  const OutputProfile& profile;
  std::span<const PaletteEntry> palette;
  std::size_t cols = 0;
  std::size_t rows = 0;
  bool interlaced = false;
  // Mutable so that the const sampling methods can fill it. It maps a packed quantised colour to
  // the palette index found for it.
  mutable std::unordered_map<std::uint32_t, std::uint64_t> nearest;

  // Returns sw x sh samples in row-major order, j outer and i inner. Each sample is the plain
  // average of one sub-rectangle of cell (x, y), conditioned against the whole cell's average.
  SampleColors colours(std::size_t x, std::size_t y, Rgbf average, std::size_t sw, std::size_t sh) const {
    SampleColors out;
    for (std::size_t j = 0; j < sh; ++j) {
      for (std::size_t i = 0; i < sw; ++i) {
        const PixelBounds b = subregion_bounds({x, y, cols, rows}, i, j, sw, sh, image.width, image.height);
        out.push_back(condition_sample(reference_average(image, b, interlaced), average, settings.geometric_scan));
      }
    }
    return out;
  }

  // The plain search, remembered per quantised colour: the walk meets the same colours often.
  SampleIndices indices(const SampleColors& colours) const {
    SampleIndices out;
    for (const Rgbf& c : colours) {
      // Every sample that quantises to the same packed value gets the index found for the first
      // such sample.
      const std::uint32_t key = pack_rgb(quantize_rgb(c));
      auto found = nearest.find(key);
      if (found == nearest.end()) {
        // emplace returns an iterator/bool pair; .first is the new entry, used just below like a
        // found one.
        found = nearest.emplace(key, nearest_palette_index(c, palette, settings.geometric_scan.color_metric)).first;
      }
      out.push_back(static_cast<std::size_t>(found->second));
    }
    return out;
  }

  // The scan resolution's samples: a first grid, refined to the fine one when the adaptive test asks.
  CellSamples samples(std::size_t x, std::size_t y, Rgbf average, SampleGrid coarse, SampleGrid fine) const {
    const GeometricScanSettings& scan = settings.geometric_scan;
    const auto grid_of = [&](SampleGrid g) { return CellSamples{g.sw, g.sh, indices(colours(x, y, average, g.sw, g.sh))}; };
    // Non-XbinFont cells are sampled 2 x 2 coarse and 4 x 4 fine; XbinFont cells are sampled 4 x 4
    // coarse and 4 x 8 fine.
    switch (scan.scan_resolution) {
      // This resolution never refines.
      case ScanResolution::Block4x8Sample2x2: return grid_of(coarse);
      case ScanResolution::AdaptiveMixed: {
        // The coarse colours are computed once and used both for the refine test and, when no
        // refinement is needed, for the returned indices.
        const SampleColors first = colours(x, y, average, coarse.sw, coarse.sh);
        const SampleIndices first_indices = indices(first);
        // The same adjusted tolerance that walk_grid passes to the split test.
        const float tolerance =
            adjusted_geometry_tolerance(scan.geometry_tolerance, settings.render_style.halfblock_curve_bias);
        if (adaptive_sampling_should_refine(first, first_indices, tolerance, scan.pattern_bias)) {
          // A refined cell is sampled again from scratch on the fine grid; the coarse samples are
          // dropped.
          return grid_of(fine);
        }
        return {coarse.sw, coarse.sh, first_indices};
      }
      // Block8x16Sample4x4 and any other value go straight to the fine grid.
      default: return grid_of(fine);
    }
  }

  // First makes the background distinct from the foreground. Then, on non-iCE outputs with at
  // least 16 colours, a shade code with a bright foreground takes that foreground's dark twin as
  // background. For example, fg 14 gives bg 14 & 7 = 6, as in the DOS diagonal case. The result is
  // normalised last.
  CellAssignment settle(std::uint8_t code, std::size_t fg, std::size_t bg, const ColorRanking& ranking,
                        bool ice, bool unrestricted) const {
    std::size_t background = ensure_distinct_background_index(code, fg, bg, ranking, palette, unrestricted);
    // This runs after the distinct-background choice, so it overrides that choice.
    if (!ice && is_shade(code) && palette.size() >= 16 && fg >= 8) {
      background = fg & 7;
    }
    return normalize_cell_assignment(code, fg, background, palette, unrestricted);
  }
};

PreviewGrid walk_grid(const OutputProfile& profile, const ConversionSettings& settings, const TestImage& image) {
  const Palette& palette = palette_for_profile(profile.color_mode);
  const GridSize size = output_grid_size(settings, image.width, image.height);
  const ColorMetric metric = settings.geometric_scan.color_metric;
  // Only ReservedMode3 averages interlaced; the last {} starts an empty memo.
  Walk walk{image, settings, profile, palette, size.columns, size.rows,
            settings.mode == ConversionMode::ReservedMode3, {}};
  // ice is false only for a blink profile without use_ice. unrestricted additionally holds when
  // the profile's background mode is not blink.
  const bool ice = profile.color_mode != COLOR_MODE_DOS_BLINK || settings.use_ice;
  const bool unrestricted = ice || profile.background_mode != COLOR_MODE_DOS_BLINK;
  const float tolerance = adjusted_geometry_tolerance(settings.geometric_scan.geometry_tolerance,
                                                      settings.render_style.halfblock_curve_bias);
  const NearestPaletteLookup lookup(palette, metric);
  ConversionContext context = make_conversion_context(
      profile, settings, RgbaView{image.bytes, image.width, image.height}, palette, lookup);
  // The context gets the walk's grid size, so the mode4 and ramp steps see the same cols and rows
  // as the walk.
  context.cols = walk.cols;
  context.rows = walk.rows;
  // Built from nullptr: no custom font, matching the nullptr font the tests pass to the converter.
  const Mode4Tables mode4(nullptr);
  context.mode4 = &mode4;

  PreviewGrid grid;
  grid.width = size.columns;
  grid.height = size.rows;
  for (std::size_t y = 0; y < walk.rows; ++y) {
    for (std::size_t x = 0; x < walk.cols; ++x) {
      // Each cell's pixel rectangle, and the cell's plain average over it, which every sample is
      // conditioned against.
      const PixelBounds rect = region_bounds({x, y, walk.cols, walk.rows}, image.width, image.height);
      const Rgbf average = reference_average(image, rect, walk.interlaced);
      CellAssignment cell;
      if (settings.mode == ConversionMode::XbinFont) {
        cell = mode4_assignment(context, walk.samples(x, y, average, {4, 4}, {4, 8}));
      } else {
        const CellSamples samples = walk.samples(x, y, average, {2, 2}, {4, 4});
        // The foreground is the top-ranked index; the plain background choice depends on the
        // profile's colour and background modes and on the settings.
        const ColorRanking ranking = plain::ranking(samples.indices, palette.size());
        const std::size_t fg = top_ranked_index(ranking);
        const std::size_t bg =
            plain::background(ranking, palette, profile.color_mode, profile.background_mode, settings, fg);
        if (settings.mode == ConversionMode::GeometricScan) {
          const GeometricMatch match = plain::geometric_match(samples.indices, samples.sw, samples.sh, tolerance);
          // A half block is used only when the split's two colours are exactly fg and bg. It skips
          // settle, so it gets neither the blink shade override nor normalisation.
          if (const auto half = half_block_for_match(match, fg, bg)) {
            cell = {*half, fg, ensure_distinct_background_index(*half, fg, bg, ranking, palette, unrestricted)};
          } else {
            // The top colour's share of the samples; for example, 3 of 4 gives 0.75, which picks a
            // shade by the thresholds.
            const float share = static_cast<float>(ranking.front().count) /
                                static_cast<float>(samples.indices.size());
            const std::uint8_t code = choose_shade_code(share, fg, settings.render_style.outline_priority);
            cell = walk.settle(code, fg, bg, ranking, ice, unrestricted);
          }
        } else {
          // CoverageRamp sorts the samples into a pattern of the two colours, picks a ramp
          // character from it, and then settles that character like a shade.
          const SamplePattern pattern = classify_samples_to_pair(samples.indices, fg, bg, palette);
          const CellAssignment chosen =
              choose_coverage_ramp_character(pattern, samples.sw, samples.sh, context.ramp, fg, bg);
          cell = walk.settle(chosen.code, chosen.fg, chosen.bg, ranking, ice, unrestricted);
        }
      }
      PreviewCell out;
      out.code = cell.code;
      out.fg_index = static_cast<std::uint8_t>(cell.fg);
      out.bg_index = static_cast<std::uint8_t>(cell.bg);
      // Colours come from the indices, as the converter's cells must.
      sync_preview_cell_colors(out, palette);
      grid.cells.push_back(out);
    }
  }
  // mode4 and finish_grid are applied after all cells, so the expected grid has the same final
  // pass the converter's output gets.
  grid.mode4 = settings.mode == ConversionMode::XbinFont;
  finish_grid(grid, profile, settings, palette);
  return grid;
}

// Unlike the driver test's helper, this one does not compare mode4; the failure message gives
// column, then row.
void expect_same_cells(const PreviewGrid& actual, const PreviewGrid& expected) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  ASSERT_EQ(actual.cells.size(), expected.cells.size());
  for (std::size_t i = 0; i < actual.cells.size(); ++i) {
    ASSERT_EQ(actual.cells[i], expected.cells[i]) << "cell " << i % actual.width << ", " << i / actual.width;
  }
}

struct GridCase {
  const char* name;
  std::size_t width;
  std::size_t height;
  std::uint64_t columns;
  // A nonzero value fixes the row count and turns auto_rows off.
  std::uint64_t rows;  // 0: rows from the aspect ratio
};

// Narrow and wide cells, cells smaller than a pixel, cells of uneven widths sharing pixel columns.
const GridCase GRID_CASES[] = {
    {"narrow cells", 97, 61, 31, 0},
    {"wide cells", 263, 48, 5, 0},
    {"cells smaller than a pixel", 7, 5, 19, 13},
    {"one pixel per cell", 24, 16, 24, 16},
    {"tall thin image", 9, 140, 4, 0},
    {"fixed rows, uneven split", 131, 77, 13, 9},
};

class ReferenceGrid : public testing::TestWithParam<GridCase> {};

TEST_P(ReferenceGrid, EveryModeProfileAndResolutionMatchesTheWalk) {
  // The seed comes from the case's size; for example, narrow cells gives 97 x 31 + 61 = 3068.
  const GridCase& c = GetParam();
  // Three extra columns and two extra rows leave room for the offset crop below.
  const TestImage full = patchy_image(c.width + 3, c.height + 2, static_cast<std::uint32_t>(c.width * 31 + c.height));
  // A selection at an odd offset: the converter sees only the crop, with its own checker.
  const TestImage image = crop(full, 3, 1, c.width, c.height);
  // ANSI_256 appears twice, to test two metrics on the same palette.
  const struct {
    std::size_t profile;
    ColorMetric metric;
  } outputs[] = {
      {PROFILE_DOS_ANSI, ColorMetric::None},
      {PROFILE_ICE_ANSI, ColorMetric::Oklab},
      {PROFILE_ANSI_256, ColorMetric::WeightedRgb},
      {PROFILE_ANSI_256, ColorMetric::Ciede2000},
  };
  for (const auto& output : outputs) {
    const OutputProfile& profile = OUTPUT_PROFILES[output.profile];
    for (ConversionMode mode : {ConversionMode::GeometricScan, ConversionMode::CoverageRamp,
                                ConversionMode::ReservedMode3, ConversionMode::XbinFont}) {
      for (ScanResolution resolution : {ScanResolution::Block4x8Sample2x2, ScanResolution::Block8x16Sample4x4,
                                        ScanResolution::AdaptiveMixed}) {
        for (bool monochrome : {false, true}) {
          SCOPED_TRACE(testing::Message() << profile.label << " metric " << static_cast<int>(output.metric)
                                          << " mode " << static_cast<int>(mode) << " resolution "
                                          << static_cast<int>(resolution) << " monochrome " << monochrome);
          // The same base as the driver test's settings_for, plus the grid size, the scan
          // resolution and the metric.
          ConversionSettings settings = settings_for_profile();
          settings.use_ice = profile.color_mode == COLOR_MODE_ICE;
          settings.use_ansi_256 = profile.color_mode == COLOR_MODE_ANSI_256;
          settings.mode = mode;
          settings.columns = c.columns;
          settings.auto_rows = c.rows == 0;
          settings.rows = c.rows;
          settings.geometric_scan.scan_resolution = resolution;
          settings.geometric_scan.color_metric = output.metric;
          settings.geometric_scan.monochrome = monochrome;
          // A weaker prefilter keeps the samples of a cell apart, so more cells split and refine.
          settings.geometric_scan.prefilter_strength = monochrome ? 0.4f : 0.1f;
          // The walk runs once; each thread count, with and without memo reuse, must reproduce it.
          const PreviewGrid expected = walk_grid(profile, settings, image);
          for (unsigned threads : {1u, 2u, 4u}) {
            for (bool reuse : {false, true}) {
              expect_same_cells(render_preview_from_rgba(profile, settings, image.width, image.height, image.bytes,
                                                         nullptr, {threads, reuse}),
                                expected);
            }
          }
        }
      }
    }
  }
}

// The benchmark's photo, small, on every output: smooth gradients give cells of one or two
// colours, its noise cells of many. Each output with the default metric, Luma (many distinct
// indices per cell) and one more metric.
TEST(ReferenceGrid, BenchPhotoOnEveryOutputMatchesTheWalk) {
  // One extra metric per profile index, so this array has OUTPUT_PROFILE_COUNT entries.
  const ColorMetric third_metric[OUTPUT_PROFILE_COUNT] = {ColorMetric::Cie94,   ColorMetric::Oklab,
                                                         ColorMetric::Redmean, ColorMetric::YCbCr,
                                                         ColorMetric::Cie76,   ColorMetric::Manhattan};
  const struct {
    std::size_t width;
    std::size_t height;
    std::uint64_t columns;
  } sizes[] = {{320, 180, 80}, {203, 117, 47}};
  for (const auto& size : sizes) {
    const std::vector<std::uint8_t> pixels = synthetic::make_photo_like_image(size.width, size.height);
    const TestImage image{size.width, size.height, pixels};
    for (std::size_t p = 0; p < OUTPUT_PROFILE_COUNT; ++p) {
      const OutputProfile& profile = OUTPUT_PROFILES[p];
      for (ColorMetric metric : {ColorMetric::None, ColorMetric::Luma, third_metric[p]}) {
        for (ConversionMode mode : {ConversionMode::GeometricScan, ConversionMode::CoverageRamp}) {
          for (ScanResolution resolution : {ScanResolution::Block8x16Sample4x4, ScanResolution::AdaptiveMixed}) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " " << profile.label
                                            << " metric " << static_cast<int>(metric) << " mode "
                                            << static_cast<int>(mode) << " resolution "
                                            << static_cast<int>(resolution));
            ConversionSettings settings = settings_for_profile();
            settings.use_ice = profile.color_mode == COLOR_MODE_ICE;
            settings.use_ansi_256 = profile.color_mode == COLOR_MODE_ANSI_256;
            settings.mode = mode;
            settings.columns = size.columns;
            settings.geometric_scan.scan_resolution = resolution;
            settings.geometric_scan.color_metric = metric;
            const PreviewGrid expected = walk_grid(profile, settings, image);
            // Only one and two threads, without memo reuse, to keep this larger sweep shorter.
            for (unsigned threads : {1u, 2u}) {
              expect_same_cells(render_preview_from_rgba(profile, settings, image.width, image.height, image.bytes,
                                                         nullptr, {threads, false}),
                                expected);
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, ReferenceGrid, testing::ValuesIn(GRID_CASES),
                         [](const testing::TestParamInfo<GridCase>& info) {
                           std::string name = info.param.name;
                           // Every character other than a letter or digit becomes '_', so "narrow
                           // cells" becomes "narrow_cells", a name gtest accepts as a parameter
                           // name.
                           std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace quib
