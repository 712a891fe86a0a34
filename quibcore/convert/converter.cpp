#include "quibcore/convert/converter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/convert/block_sampling.h"
#include "quibcore/convert/conversion_context.h"
#include "quibcore/convert/mode4_tables.h"
#include "quibcore/convert/mode_cells.h"
#include "quibcore/model/output_target.h"
#include "quibcore/postrender/post_render.h"
#include "quibcore/util/worker_pool.h"

namespace quib {
namespace {

bool pixels_cover_image(std::size_t width, std::size_t height, std::size_t byte_count) {
  if (width == 0 || height == 0) {
    return false;
  }
  constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
  if (width > max / height || width * height > max / 4) {
    return false;
  }
  return byte_count >= width * height * 4;
}

unsigned thread_count(const ConvertOptions& options, std::size_t rows) {
  unsigned threads = options.threads;
  if (threads == 0) {
    threads = std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<unsigned>(std::min<std::size_t>(threads, rows));
}

// The nearest-colour memo of the last palette and metric, kept for the next conversion: a
// re-render after a settings change meets mostly the same colours again, and the memo's answers
// never change. One memo is kept at a time (up to 32 MiB of table, committed only where colours
// landed); conversions running at once share it safely.
std::shared_ptr<const NearestPaletteLookup> palette_lookup_for(std::span<const PaletteEntry> palette,
                                                               ColorMetric metric, bool reuse) {
  if (!reuse) {
    return std::make_shared<const NearestPaletteLookup>(palette, metric);
  }
  static std::mutex mutex;
  static std::shared_ptr<const NearestPaletteLookup> last;
  static std::vector<PaletteEntry> last_palette;
  const std::lock_guard lock(mutex);
  if (!last || last->metric() != metric || !std::ranges::equal(palette, last_palette)) {
    last.reset();  // the old table goes before the new one is allocated
    last = std::make_shared<const NearestPaletteLookup>(palette, metric);
    last_palette.assign(palette.begin(), palette.end());
  }
  return last;
}

PreviewCell make_cell(const CellAssignment& assignment, std::span<const PaletteEntry> palette) {
  PreviewCell cell;
  cell.code = assignment.code;
  cell.fg_index = static_cast<std::uint8_t>(assignment.fg);
  cell.bg_index = static_cast<std::uint8_t>(assignment.bg);
  sync_preview_cell_colors(cell, palette);
  return cell;
}

// Converts every cell into its slot of `cells`. Rows are handed out one at a time to the engine's
// worker pool (small tasks leave no core idle at the end); a cell depends only on its own pixels,
// so the grid never depends on which thread did what.
void convert_cells(const ConversionContext& context, const ModeBranch& branch, unsigned threads,
                   std::vector<PreviewCell>& cells) {
  // Cells are averaged a run at a time, each pixel of the run converted once (narrow cells from one
  // converted block, wide ones a pixel row at a time); a run of this many keeps its sums and its
  // converted pixels in the first-level cache.
  constexpr std::size_t CELLS_PER_RUN = 32;
  const auto convert_row_of_cells = [&](int task) {
    const auto y = static_cast<std::size_t>(task);
    std::array<CellPass, CELLS_PER_RUN> passes;
    for (std::size_t first_x = 0; first_x < context.cols; first_x += CELLS_PER_RUN) {
      const std::size_t n = std::min(CELLS_PER_RUN, context.cols - first_x);
      cell_passes_of_row(context.image, *context.layout, y, first_x, branch.averaging, branch.first_grid,
                         std::span(passes).first(n));
      for (std::size_t c = 0; c < n; ++c) {
        const std::size_t x = first_x + c;
        const CellAssignment assignment = branch.convert(context, context.cell(x, y), passes[c]);
        cells[y * context.cols + x] = make_cell(assignment, context.palette);
      }
    }
  };
  run_parallel_tasks(static_cast<int>(context.rows), static_cast<int>(threads), convert_row_of_cells);
}

}  // namespace

PreviewGrid render_preview_from_rgba(const OutputProfile& profile, const ConversionSettings& settings,
                                     std::size_t width, std::size_t height, std::span<const std::uint8_t> pixels,
                                     SharedFontBank custom_font, const ConvertOptions& options) {
  // Only font matching keeps the job's font; every other grid lets it go here.
  const bool font_matching = settings.mode == ConversionMode::XbinFont;
  if (!font_matching) {
    custom_font.reset();
  }
  if (!pixels_cover_image(width, height, pixels.size())) {
    return mock_preview(profile);
  }
  const std::optional<ModeBranch> branch =
      mode_branch_for(settings.mode, settings.geometric_scan.scan_resolution);
  if (!branch) {
    return mock_preview(profile);
  }
  const Palette& palette = palette_for_profile(profile.color_mode);
  const GridSize size = output_grid_size(settings, width, height);
  const std::shared_ptr<const NearestPaletteLookup> lookup =
      palette_lookup_for(palette, settings.geometric_scan.color_metric, options.reuse_palette_lookup);
  ConversionContext context = make_conversion_context(
      profile, settings, RgbaView{pixels.first(width * height * 4), width, height}, palette, *lookup);
  context.cols = static_cast<std::size_t>(size.columns);
  context.rows = static_cast<std::size_t>(size.rows);
  const CellLayout layout(context.cols, context.rows, width, height);
  context.layout = &layout;
  const BackgroundScoring background(palette, profile.color_mode, profile.background_mode, settings);
  context.background = &background;
  std::optional<Mode4Tables> mode4_tables;
  if (font_matching) {
    mode4_tables.emplace(custom_font);
    context.mode4 = &*mode4_tables;
  }

  PreviewGrid grid;
  grid.width = size.columns;
  grid.height = size.rows;
  grid.cells.resize(context.cols * context.rows);
  convert_cells(context, *branch, thread_count(options, context.rows), grid.cells);
  if (font_matching) {
    grid.custom_font = std::move(custom_font);
    grid.mode4 = true;
  }
  finish_grid(grid, profile, settings, palette);
  return grid;
}

void finish_grid(PreviewGrid& grid, const OutputProfile& profile, const ConversionSettings& settings,
                 std::span<const PaletteEntry> palette) {
  // The post-render cleanup runs once per conversion, on the whole grid in place; it takes the
  // same palette from the profile's colour mode.
  (void)palette;
  apply_post_render(profile.color_mode, profile.background_mode, settings, grid);
}

}  // namespace quib
