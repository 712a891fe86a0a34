// The converter's cell sampling (cell and sub-block averages taken in one pass per cell or per run
// of cells, with or without the conversion's precomputed rectangles, plain and interlaced) against
// the pixel-by-pixel walk, bit for bit; and its per-cell blocks (the ranking of the sampled
// indices, the geometric split, the background choice) against their plain forms.
// Input layout: image width (1..160), height (1..100), grid columns (1..60), rows (1..40), flags
// (averaging, rectangles, sampling grid, iCE), first column of a run, output profile, split
// tolerance, colour metric, the six render-style weights, eight rectangle bytes, then the pixel bytes (repeated to fill the
// image).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/differential.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/cell_blocks_plain.h"
#include "quibcore/convert/cell_bounds.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/convert/geometric_scan.h"
#include "quibcore/convert/region_sums_plain.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/enums.h"
#include "quibcore/model/output_profile.h"

namespace {

using quib::Rgbf;

// The four sampling grids, picked by bits 2 and 3 of the flags byte. A grid's sw * sh is the
// number of sub-blocks every cell pass must return, so 1, 4, 16 or 32.
constexpr std::array<quib::SampleGrid, 4> GRIDS = {{{1, 1}, {2, 2}, {4, 4}, {4, 8}}};

// Views each colour as a one-record span, so every channel is compared by its bits. Any two NaNs
// count as equal.
void require_same_colour(Rgbf fast, Rgbf plain, const std::string& what) {
  quib::fuzz::require_same_records<Rgbf>({&fast, 1}, {&plain, 1}, what);
}

std::string cell_text(std::size_t x, std::size_t y) {
  return "cell " + std::to_string(x) + ", " + std::to_string(y);
}

}  // namespace

// Reads every value in a fixed order. Once the input runs out, each read gives 0, so an empty
// input still runs a 1x1 image with a 1x1 grid of cells.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::Input in(data, size);
  // Each range here spans at most 256 values, so it costs one byte. For example, byte 200 gives a
  // width of 1 + 200 % 160 = 41.
  const auto width = static_cast<std::size_t>(in.in_range(1, 160));
  const auto height = static_cast<std::size_t>(in.in_range(1, 100));
  const auto cols = static_cast<std::size_t>(in.in_range(1, 60));
  const auto rows = static_cast<std::size_t>(in.in_range(1, 40));
  // Bit 0 selects interlaced averaging, bit 1 the layout's precomputed rectangles, bits 2 and 3
  // the grid, and bit 4 iCE. Bits 5 to 7 are not read.
  const std::uint8_t flags = in.byte();
  const auto averaging = (flags & 1) != 0 ? quib::SampleAveraging::Interlaced : quib::SampleAveraging::Plain;
  const bool with_layout = (flags & 2) != 0;
  const quib::SampleGrid grid = GRIDS[(flags >> 2) & 3];
  // Ranges over 0..63 while cols stops at 60, so a run can start past the last column and be
  // empty.
  const auto first_x = static_cast<std::size_t>(in.byte() % 64);
  const quib::OutputProfile& profile = quib::OUTPUT_PROFILES[in.byte() % quib::OUTPUT_PROFILE_COUNT];
  // Spans -0.1 to 1.175 (255 / 200 - 0.1), so tolerances just below 0 and above 1 are both tried.
  const float tolerance = static_cast<float>(in.byte()) / 200.0f - 0.1f;
  quib::ConversionSettings settings;
  settings.geometric_scan.color_metric = static_cast<quib::ColorMetric>(in.byte() % quib::COLOR_METRIC_COUNT);
  settings.use_ice = (flags & 16) != 0;
  // Each of the six weights takes one byte and lands in 0..1.275.
  settings.render_style = {};
  for (float* weight : {&settings.render_style.outline_priority, &settings.render_style.black_separator_bias,
                        &settings.render_style.background_restraint, &settings.render_style.safe_color_pairs,
                        &settings.render_style.edge_fade_bias, &settings.render_style.halfblock_curve_bias}) {
    *weight = static_cast<float>(in.byte()) / 200.0f;
  }
  // The eight bytes form two rectangles of four coordinates each. Each coordinate is 0..255, so a
  // rectangle can reach past a 160x100 image.
  std::array<std::size_t, 8> corners{};
  for (std::size_t& c : corners) c = in.byte();
  const quib::fuzz::Tiles tiles(in.rest());

  // Four bytes per RGBA pixel. Byte i is tiles.byte(i), so the remaining input repeats until the
  // image is full.
  std::vector<std::uint8_t> bytes(width * height * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = tiles.byte(i);
  const quib::RgbaView image{bytes, width, height};
  const bool interlaced = averaging == quib::SampleAveraging::Interlaced;
  // Serves two uses: the cells built with with_layout, and the row-run functions further down.
  const quib::CellLayout layout(cols, rows, width, height);
  const std::string what = std::to_string(cols) + "x" + std::to_string(rows) + " cells over " +
                           std::to_string(width) + "x" + std::to_string(height) + ", grid " +
                           std::to_string(grid.sw) + "x" + std::to_string(grid.sh) +
                           (interlaced ? ", interlaced" : "") + (with_layout ? ", layout" : "");

  // Rectangles anywhere, some past the image or empty.
  for (std::size_t k = 0; k < corners.size(); k += 4) {
    // Taking the min and max of each coordinate pair keeps x0 <= x1 and y0 <= y1. Equal
    // coordinates give an empty rectangle, and both forms must still agree on it.
    const quib::PixelBounds b{std::min(corners[k], corners[k + 1]), std::min(corners[k + 2], corners[k + 3]),
                              std::max(corners[k], corners[k + 1]), std::max(corners[k + 2], corners[k + 3])};
    const std::string rect = "[" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ", " + std::to_string(b.x1) +
                             ", " + std::to_string(b.y1) + ") of " + std::to_string(width) + "x" +
                             std::to_string(height);
    // The walk's last argument picks the form: false is plain averaging, true is interlaced.
    require_same_colour(quib::average_region(image, b), quib::plain::average_walk(image, b, false),
                        "average_region " + rect);
    require_same_colour(quib::average_region_interlaced(image, b), quib::plain::average_walk(image, b, true),
                        "average_region_interlaced " + rect);
  }

  // The lookup and the scoring are built once and reused for every cell. The scoring object is
  // checked against the free function and the plain score on each cell.
  const quib::Palette& palette = quib::palette_for_profile(profile.color_mode);
  const quib::NearestPaletteLookup lookup(palette, settings.geometric_scan.color_metric);
  const quib::BackgroundScoring scoring(palette, profile.color_mode, profile.background_mode, settings);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      // The reference bounds always come from this layout-free position. With the layout flag set,
      // the layout's rectangles must therefore reproduce the computed bounds bit for bit.
      const quib::CellPosition direct{x, y, cols, rows};
      const quib::CellPosition cell = with_layout ? quib::CellPosition{x, y, cols, rows, &layout} : direct;
      const std::string at = what + ", " + cell_text(x, y);
      const quib::CellPass pass = quib::average_cell_and_subblocks(image, cell, averaging, grid);
      require_same_colour(pass.average,
                          quib::plain::average_walk(image, quib::region_bounds(direct, width, height), interlaced),
                          "average_cell_and_subblocks, cell average, " + at);
      // The count is checked first because the loop below indexes blocks by position.
      if (pass.blocks.size() != grid.sw * grid.sh) quib::fuzz::fail("average_cell_and_subblocks, block count, " + at);
      for (std::size_t j = 0; j < grid.sh; ++j) {
        for (std::size_t i = 0; i < grid.sw; ++i) {
          const quib::PixelBounds block = quib::subregion_bounds(direct, i, j, grid.sw, grid.sh, width, height);
          // Blocks are row-major: on a 4x8 grid, sub-block i = 2, j = 3 sits at 3 * 4 + 2 = 14.
          require_same_colour(pass.blocks[j * grid.sw + i], quib::plain::average_walk(image, block, interlaced),
                              "average_cell_and_subblocks, sub-block " + std::to_string(i) + ", " +
                                  std::to_string(j) + ", " + at);
        }
      }

      // The blocks the scan makes of the samples' palette indices.
      const quib::SampleColors colors = quib::sample_cell_rgbs(image, cell, pass, settings.geometric_scan, grid,
                                                               averaging);
      const quib::SampleIndices indices = quib::sample_palette_indices(colors, lookup);
      const std::span<const std::size_t> list(indices.data(), indices.size());
      // Counts run over the whole palette, not only the indices that occur, so both rankings cover
      // palette.size() colours.
      const quib::ColorRanking ranking = quib::ranked_color_counts(list, palette.size());
      if (!(ranking == quib::plain::ranking(list, palette.size()))) {
        quib::fuzz::fail("ranked_color_counts differs from the plain ranking, " + at);
      }
      // The negative tolerances and those above 1 from the input byte are exercised here too.
      if (!(quib::detect_geometric_match(list, grid.sw, grid.sh, tolerance) ==
            quib::plain::geometric_match(list, grid.sw, grid.sh, tolerance))) {
        quib::fuzz::fail("detect_geometric_match differs from the plain halves, tolerance " +
                         std::to_string(tolerance) + ", " + at);
      }
      // The top-ranked foreground as the converter passes it, and one of the other samples.
      for (const std::size_t fg : {quib::top_ranked_index(ranking), list[(x + y) % list.size()]}) {
        // Computed once and compared with both the free function and the prebuilt scoring object.
        const std::size_t want = quib::plain::background(ranking, palette, profile.color_mode,
                                                         profile.background_mode, settings, fg);
        const std::string choice = std::string(profile.label) + ", fg " + std::to_string(fg) + ", " + at;
        if (quib::choose_background_index(ranking, palette, profile.color_mode, profile.background_mode, settings,
                                          fg) != want) {
          quib::fuzz::fail("choose_background_index differs from the plain score, " + choice);
        }
        if (scoring.choose(ranking, fg) != want) {
          quib::fuzz::fail("BackgroundScoring differs from the plain score, " + choice);
        }
      }
    }

    // Runs of cells from first_x on, in one pass over their pixel rows.
    std::array<quib::CellPass, 32> passes;
    // Fills the passes from first_x onward in one pass over the row's pixels. Only the entries for
    // existing columns are compared below.
    quib::cell_passes_of_row(image, layout, y, first_x, averaging, grid, passes);
    std::array<Rgbf, 32> averages;
    // Clipped to the 32 slots and to the columns left. For example, cols 50 and first_x 10 give
    // 32, cols 20 and first_x 10 give 10, and first_x >= cols gives 0.
    const std::size_t run = std::min(averages.size(), cols > first_x ? cols - first_x : 0);
    quib::average_cells_of_row(image, layout, y, first_x, averaging, std::span<Rgbf>(averages.data(), run));
    // The bound equals first_x + run, so exactly the filled entries are read, at offset x -
    // first_x.
    for (std::size_t x = first_x; x < std::min(cols, first_x + passes.size()); ++x) {
      // The row functions take the layout, while the reference bounds come from this plain
      // position.
      const quib::CellPosition cell{x, y, cols, rows};
      const std::string at = what + ", " + cell_text(x, y) + " of a run from " + std::to_string(first_x);
      const Rgbf want = quib::plain::average_walk(image, quib::region_bounds(cell, width, height), interlaced);
      require_same_colour(passes[x - first_x].average, want, "cell_passes_of_row, cell average, " + at);
      require_same_colour(averages[x - first_x], want, "average_cells_of_row, " + at);
      for (std::size_t j = 0; j < grid.sh; ++j) {
        for (std::size_t i = 0; i < grid.sw; ++i) {
          const quib::PixelBounds block = quib::subregion_bounds(cell, i, j, grid.sw, grid.sh, width, height);
          require_same_colour(passes[x - first_x].blocks[j * grid.sw + i],
                              quib::plain::average_walk(image, block, interlaced),
                              "cell_passes_of_row, sub-block " + std::to_string(i) + ", " + std::to_string(j) + ", " +
                                  at);
        }
      }
    }
  }
  return 0;
}
