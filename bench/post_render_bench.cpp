#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/postrender/post_render.h"

namespace quib {
namespace {

// A converted-looking grid: soft colour regions of a few pairs, shades and half blocks along their
// borders, and a sprinkle of stray cells. Fixed seed, so every run sees the same grid.
PreviewGrid synthetic_cell_grid(std::uint64_t width, std::uint64_t height, std::uint8_t color_mode) {
  constexpr std::array<std::uint8_t, 9> GLYPHS{0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
  const Palette& palette = palette_for_profile(color_mode);
  const std::uint64_t colours = palette.size();
  std::uint32_t state = 0x2545F491u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  PreviewGrid grid;
  grid.width = width;
  grid.height = height;
  grid.cells.resize(width * height);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      // Regions of 12 x 6 cells, each with its own pair; borders get shades and half blocks.
      const std::uint64_t region = (y / 6) * 97 + (x / 12) * 31;
      const bool border = x % 12 == 0 || y % 6 == 0;
      const std::uint32_t r = next();
      PreviewCell& cell = grid.cells[y * width + x];
      cell.fg_index = static_cast<std::uint8_t>((region * 7 + 3) % colours);
      cell.bg_index = static_cast<std::uint8_t>((region * 5 + 1) % 8);
      cell.code = border ? GLYPHS[r % GLYPHS.size()] : (r % 5 == 0 ? 0xB1 : 0xDB);
      if (r % 23 == 0) {  // stray cells for the clutter pass
        cell.fg_index = static_cast<std::uint8_t>((r >> 8) % colours);
        cell.code = GLYPHS[(r >> 16) % GLYPHS.size()];
      }
      sync_preview_cell_colors(cell, palette);
    }
  }
  return grid;
}

void run_post_render(benchmark::State& state, const PostRenderSettings& post_render,
                     std::uint8_t color_mode) {
  const PreviewGrid source = synthetic_cell_grid(500, 500, color_mode);
  ConversionSettings settings;
  settings.post_render = post_render;
  for (auto _ : state) {
    state.PauseTiming();
    PreviewGrid grid = source;
    state.ResumeTiming();
    apply_post_render(color_mode, color_mode, settings, grid);
    benchmark::DoNotOptimize(grid.cells.data());
    state.PauseTiming();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
      changed += grid.cells[i] == source.cells[i] ? 0 : 1;
    }
    state.counters["changed_cells"] = static_cast<double>(changed);
    state.ResumeTiming();
  }
}

void BM_PostRenderPreset(benchmark::State& state, const char* preset, std::uint8_t color_mode) {
  run_post_render(state, post_render_settings_from_preset(preset), color_mode);
}
BENCHMARK_CAPTURE(BM_PostRenderPreset, toon_face_ice, "toon_face", COLOR_MODE_ICE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostRenderPreset, toon_face_256, "toon_face", COLOR_MODE_ANSI_256)
    ->Unit(benchmark::kMillisecond);

// Every pass at full strength visits every cell: the heaviest case.
void BM_PostRenderAllPassesFull(benchmark::State& state) {
  run_post_render(state, {true, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f}, COLOR_MODE_ICE);
}
BENCHMARK(BM_PostRenderAllPassesFull)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
