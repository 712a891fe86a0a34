#pragma once
// The seven cleanup passes and what they share. Each pass reads a snapshot taken at its start and
// writes the live grid, so its changes never cascade within the pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/convert/color_pair.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/postrender/cleanup_geometry.h"

namespace quib {

struct PostRenderContext {
  std::span<const PaletteEntry> palette;
  bool bright_backgrounds = false;
  float focus_boost = 0.0f;
  float black_separator_bias = 0.0f;
  // Storage for the per-pass snapshot, reused from pass to pass.
  std::vector<PreviewCell>* snapshot_storage = nullptr;
};

// The grid as it stood when a pass started.
class GridSnapshot {
 public:
  GridSnapshot(const PreviewGrid& grid, std::vector<PreviewCell>& storage)
      : cells_(storage), width_(grid.width), height_(grid.height) {
    storage.assign(grid.cells.begin(), grid.cells.end());
  }

  // Null outside the grid or past the stored cells.
  const PreviewCell* at(std::uint64_t x, std::uint64_t y) const {
    if (x >= width_ || y >= height_) {
      return nullptr;
    }
    const std::uint64_t index = y * width_ + x;
    return index < cells_.size() ? &cells_[index] : nullptr;
  }
  // A step to the left of column 0 or above row 0 wraps to a huge coordinate, outside the grid.
  const PreviewCell* at_offset(std::uint64_t x, std::uint64_t y, int dx, int dy) const {
    return at(x + static_cast<std::uint64_t>(static_cast<std::int64_t>(dx)),
              y + static_cast<std::uint64_t>(static_cast<std::int64_t>(dy)));
  }

  struct Neighbors {
    std::array<const PreviewCell*, 8> items{};
    std::size_t count = 0;
    const PreviewCell* const* begin() const { return items.data(); }
    const PreviewCell* const* end() const { return items.data() + count; }
  };
  // The cells at neighbor_positions(x, y), in that order.
  Neighbors neighbors(std::uint64_t x, std::uint64_t y) const {
    Neighbors out;
    for (const GridPosition& p : neighbor_positions(x, y, width_, height_)) {
      if (const PreviewCell* c = at(p.x, p.y)) {
        out.items[out.count++] = c;
      }
    }
    return out;
  }

 private:
  const std::vector<PreviewCell>& cells_;
  std::uint64_t width_;
  std::uint64_t height_;
};

// Counts values in the order they are first met; the most frequent wins, the first met on a tie.
template <class Value>
class FirstMetTally {
 public:
  void add(const Value& value) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (entries_[i].value == value) {
        ++entries_[i].count;
        return;
      }
    }
    if (size_ < entries_.size()) {
      entries_[size_++] = Entry{value, 1};
    }
  }
  int count_of(const Value& value) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (entries_[i].value == value) {
        return entries_[i].count;
      }
    }
    return 0;
  }
  struct Best {
    Value value{};
    int count = 0;  // 0 when nothing qualified
  };
  // The most frequent value that `accept` lets through.
  template <class Accept>
  Best most_frequent(Accept accept) const {
    Best best;
    for (std::size_t i = 0; i < size_; ++i) {
      if (accept(entries_[i].value) && entries_[i].count > best.count) {
        best = Best{entries_[i].value, entries_[i].count};
      }
    }
    return best;
  }
  Best most_frequent() const {
    return most_frequent([](const Value&) { return true; });
  }

 private:
  struct Entry {
    Value value{};
    int count = 0;
  };
  std::array<Entry, 8> entries_{};  // a cell has at most eight neighbours
  std::size_t size_ = 0;
};

// Visits the cells row by row whose weight (from `weight_at(x, y)`) reaches MIN_PASS_WEIGHT, handing
// each the pass's snapshot, its position, its weight and its live cell.
template <class WeightAt, class Visit>
void sweep_weighted_cells(PreviewGrid& grid, const PostRenderContext& context, WeightAt weight_at,
                          Visit visit) {
  std::vector<PreviewCell> local;
  const GridSnapshot snapshot(grid, context.snapshot_storage != nullptr ? *context.snapshot_storage : local);
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const std::uint64_t index = y * grid.width + x;
      if (index >= grid.cells.size()) {
        return;
      }
      const float weight = weight_at(x, y);
      if (weight >= MIN_PASS_WEIGHT) {
        visit(snapshot, x, y, weight, grid.cells[index]);
      }
    }
  }
}

// Passes 1 to 6 weigh a cell by its distance from the protected focus region.
template <class Visit>
void sweep_cleanup_pass(PreviewGrid& grid, const PostRenderContext& context, float strength, Visit visit) {
  const float power = pass_strength_power(strength);
  const std::uint64_t width = grid.width;
  const std::uint64_t height = grid.height;
  const float focus_boost = context.focus_boost;
  sweep_weighted_cells(
      grid, context,
      [&](std::uint64_t x, std::uint64_t y) {
        return pass_weight(cleanup_weight(x, y, width, height, focus_boost), power);
      },
      visit);
}

// Sets the cell's glyph and indices and re-resolves its colours.
void assign_cell(PreviewCell& cell, std::uint8_t code, std::uint8_t fg_index, std::uint8_t bg_index,
                 std::span<const PaletteEntry> palette);

// Passes 1 to 6 take a cell's weight from cleanup_weight; Contrast Push from its own focus boost.
void clutter_cull_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);
void background_flatten_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);
void color_boundary_cleanup_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);
void overshade_reducer_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);
void halfblock_continuity_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);
void black_outline_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);
void contrast_push_pass(PreviewGrid& grid, const PostRenderContext& context, float strength);

// The largest weight any cell can reach in a pass: a pass below MIN_PASS_WEIGHT here visits nothing.
float max_cleanup_pass_weight(float strength);
float max_contrast_push_weight(float strength, float focus_boost);

}  // namespace quib
