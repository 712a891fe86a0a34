/*
 * Builds the small grids and settings used by the post-render pass tests. grid_of fills a grid
 * with one Look, overwrites chosen cells and keeps every cell's colours synced to the palette of a
 * colour mode. look_at reads cells back as Looks for comparison. one_pass turns on post-render
 * with a single strength and an optional focus. run applies the passes to the grid in place.
 */
#pragma once
// Small hand-built grids for the post-render tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/postrender/post_render.h"

namespace quib::post_render_test {

struct Look {
  // The defaults are glyph 0xB1 with fg 7 on bg 0. Equality compares only these three values, not
  // the synced colours.
  std::uint8_t code = 0xB1;
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Look&, const Look&) = default;
};

inline Look look_of(const PreviewCell& cell) {
  return {cell.code, cell.fg_index, cell.bg_index};
}

struct Placed {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  Look look;
};

// A width x height grid of `base` with some cells replaced, colours synced to `color_mode`'s palette.
inline PreviewGrid grid_of(std::uint64_t width, std::uint64_t height, Look base,
                           std::initializer_list<Placed> placed = {},
                           std::uint8_t color_mode = COLOR_MODE_ICE) {
  PreviewGrid grid;
  grid.width = width;
  grid.height = height;
  grid.cells.resize(width * height);
  const auto set = [&](std::uint64_t x, std::uint64_t y, Look look) {
    PreviewCell& c = grid.cells[y * width + x];
    c.code = look.code;
    c.fg_index = look.fg;
    c.bg_index = look.bg;
    // The cell is resynced after every write, so its colour fields follow its indices in the
    // chosen mode's palette. expect_pass_result checks this again after each pass.
    sync_preview_cell_colors(c, palette_for_profile(color_mode));
  };
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      set(x, y, base);
    }
  }
  // Placed cells are written after the base fill, so a later entry for the same cell wins.
  for (const Placed& p : placed) {
    set(p.x, p.y, p.look);
  }
  return grid;
}

inline Look look_at(const PreviewGrid& grid, std::uint64_t x, std::uint64_t y) {
  return look_of(grid.cells[y * grid.width + x]);
}

// Settings with the cleanup enabled and only `strength` set.
inline ConversionSettings one_pass(float PostRenderSettings::*field, float strength, float focus = 0.0f) {
  ConversionSettings settings;
  // Starts from a value-initialised PostRenderSettings, so every other pass keeps its default;
  // `field` picks the one strength through a member pointer.
  settings.post_render = PostRenderSettings{};
  settings.post_render.enabled = true;
  settings.post_render.*field = strength;
  settings.post_render.focus_boost = focus;
  return settings;
}

inline void run(PreviewGrid& grid, const ConversionSettings& settings,
                std::uint8_t color_mode = COLOR_MODE_ICE) {
  // The same colour mode is passed as both of apply_post_render's first two arguments.
  apply_post_render(color_mode, color_mode, settings, grid);
}

}  // namespace quib::post_render_test
