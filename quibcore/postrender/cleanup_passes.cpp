// Passes that tidy the grid from its neighbourhoods: Clutter Cull, Background Flatten, Color Boundary
// Cleanup, Overshade Reducer and Halfblock Continuity.

#include <tuple>

#include "quibcore/postrender/post_render_passes.h"

namespace quib {

// All three fields are set before the resync, so fg and bg match the new indices. An index outside
// the palette keeps that colour as it was.
void assign_cell(PreviewCell& cell, std::uint8_t code, std::uint8_t fg_index, std::uint8_t bg_index,
                 std::span<const PaletteEntry> palette) {
  cell.code = code;
  cell.fg_index = fg_index;
  cell.bg_index = bg_index;
  sync_preview_cell_colors(cell, palette);
}

namespace {

using CellPattern = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;  // glyph, fg, bg

CellPattern pattern_of(const PreviewCell& cell) {
  return {cell.code, cell.fg_index, cell.bg_index};
}

bool same_pair(const PreviewCell& a, const PreviewCell& b) {
  return a.fg_index == b.fg_index && a.bg_index == b.bg_index;
}

bool is_space_or_full_block(std::uint8_t code) {
  return code == CODE_SPACE || code == CODE_FULL_BLOCK;
}

}  // namespace

void clutter_cull_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  sweep_cleanup_pass(
      grid, context, strength,
      [&](const GridSnapshot& snapshot, std::uint64_t x, std::uint64_t y, float weight, PreviewCell& cell) {
        // Neighbours are tallied by full (glyph, fg, bg) pattern. Only in-grid neighbours count,
        // so an edge cell has 5 voters and a corner cell 3.
        FirstMetTally<CellPattern> patterns;
        for (const PreviewCell* n : snapshot.neighbors(x, y)) {
          patterns.add(pattern_of(*n));
        }
        const CellPattern own = pattern_of(cell);
        // A cell counts as isolated when at most one neighbour matches its exact pattern.
        if (patterns.count_of(own) >= 2) {
          return;  // not isolated
        }
        // The replacement is the most common pattern different from the cell's own; on a tie, the
        // first one met in neighbour order wins.
        const auto candidate = patterns.most_frequent([&](const CellPattern& p) { return p != own; });
        // The protected focus region needs a clearer majority before a cell goes.
        const int needed = weight <= 0.3f ? 4 : 3;
        if (candidate.count == 0 || candidate.count < needed) {
          return;
        }
        const auto [code, fg, bg] = candidate.value;
        assign_cell(cell, code, fg, bg, context.palette);
      });
}

void background_flatten_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  sweep_cleanup_pass(
      grid, context, strength,
      [&](const GridSnapshot& snapshot, std::uint64_t x, std::uint64_t y, float, PreviewCell& cell) {
        FirstMetTally<std::uint8_t> backgrounds;
        for (const PreviewCell* n : snapshot.neighbors(x, y)) {
          backgrounds.add(n->bg_index);
        }
        const auto best = backgrounds.most_frequent();
        const bool space = cell.code == CODE_SPACE;
        // A glyph shows its foreground too, so it needs a wider agreement than a space.
        const int needed = space ? 4 : 6;
        // Example: a space with 4 of its 8 neighbours on background 2 takes background 2; a glyph
        // in the same spot needs 6.
        if (best.count == 0 || best.value == cell.bg_index || best.count < needed) {
          return;
        }
        // A space shows no foreground, so its fg index is reset to 0; a glyph keeps its own.
        assign_cell(cell, cell.code, space ? 0 : cell.fg_index, best.value, context.palette);
      });
}

void color_boundary_cleanup_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  const auto compatible = [](const PreviewCell& a, const PreviewCell& b) {
    // Cells are compatible when the glyphs match or neither is a space or full block. So a space
    // next to a shade or a full block is not compatible.
    return a.code == b.code || (!is_space_or_full_block(a.code) && !is_space_or_full_block(b.code));
  };
  // `first` and `second` sit on either side of the cell; `first` is the one tested for compatibility.
  const auto bridges = [&](const PreviewCell* first, const PreviewCell* second, const PreviewCell& cell) {
    // The cell is bridged when both opposite neighbours share one colour pair that differs from
    // the cell's.
    return first != nullptr && second != nullptr && same_pair(*first, *second) && compatible(*first, cell) &&
           !same_pair(cell, *first);
  };
  sweep_cleanup_pass(
      grid, context, strength,
      [&](const GridSnapshot& snapshot, std::uint64_t x, std::uint64_t y, float, PreviewCell& cell) {
        const PreviewCell* left = snapshot.at_offset(x, y, -1, 0);
        const PreviewCell* right = snapshot.at_offset(x, y, 1, 0);
        const PreviewCell* above = snapshot.at_offset(x, y, 0, -1);
        const PreviewCell* below = snapshot.at_offset(x, y, 0, 1);
        // The horizontal pair is tried before the vertical one. Only the colour indices are
        // copied; the cell keeps its glyph.
        const PreviewCell* source = bridges(left, right, cell)    ? left
                                    : bridges(above, below, cell) ? above
                                                                  : nullptr;
        if (source != nullptr) {
          assign_cell(cell, cell.code, source->fg_index, source->bg_index, context.palette);
        }
      });
}

void overshade_reducer_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  sweep_cleanup_pass(
      grid, context, strength,
      [&](const GridSnapshot& snapshot, std::uint64_t x, std::uint64_t y, float, PreviewCell& cell) {
        // Only the three shade glyphs are candidates for change.
        if (!is_shade(cell.code)) {
          return;
        }
        FirstMetTally<std::uint8_t> glyphs;
        for (const PreviewCell* n : snapshot.neighbors(x, y)) {
          // Only neighbours with exactly the cell's colour pair vote, so the pass changes the
          // glyph but never the colours and needs no palette resync.
          if (same_pair(*n, cell)) {
            glyphs.add(n->code);
          }
        }
        const auto best = glyphs.most_frequent();
        // Example: three same-pair neighbours showing a full block turn a light shade into a full
        // block. A majority of half blocks or other glyphs is ignored.
        if (best.count >= 3 && (is_shade(best.value) || is_space_or_full_block(best.value))) {
          cell.code = best.value;
        }
      });
}

void halfblock_continuity_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  sweep_cleanup_pass(
      grid, context, strength,
      [&](const GridSnapshot& snapshot, std::uint64_t x, std::uint64_t y, float, PreviewCell& cell) {
        if (!is_half_block(cell.code)) {
          return;
        }
        // The neighbours along the glyph's edge: beside a horizontal split, above and
        // below a vertical one.
        const bool horizontal = cell.code == CODE_LOWER_HALF || cell.code == CODE_UPPER_HALF;
        const PreviewCell* first =
            horizontal ? snapshot.at_offset(x, y, -1, 0) : snapshot.at_offset(x, y, 0, -1);
        const PreviewCell* second =
            horizontal ? snapshot.at_offset(x, y, 1, 0) : snapshot.at_offset(x, y, 0, 1);
        // Example: a left half between a right half above and a right half below, all with one
        // colour pair, becomes a right half.
        if (first == nullptr || second == nullptr || !same_pair(*first, cell) || !same_pair(*second, cell) ||
            first->code != second->code || !is_half_block(first->code)) {
          return;
        }
        cell.code = first->code;
      });
}

}  // namespace quib
