// Passes that separate colours: Black Outline puts a black background behind glyphs that stand
// against contrasting neighbours; Contrast Push widens the luma gap of a cell's pair, hardest in the
// focus region.

#include <algorithm>
#include <cmath>

#include "quibcore/color/color_space.h"
#include "quibcore/postrender/post_render_passes.h"

namespace quib {
namespace {

// A cell's visible colour towards its neighbours: a space shows only its background.
std::uint8_t visible_index(const PreviewCell& cell) {
  return cell.code == CODE_SPACE ? cell.bg_index : cell.fg_index;
}

void assign_normalized(PreviewCell& cell, std::uint8_t fg, std::uint8_t bg,
                       const PostRenderContext& context) {
  const CellAssignment a =
      normalize_cell_assignment(cell.code, fg, bg, context.palette, context.bright_backgrounds);
  assign_cell(cell, a.code, static_cast<std::uint8_t>(a.fg), static_cast<std::uint8_t>(a.bg),
              context.palette);
}

}  // namespace

void black_outline_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  sweep_cleanup_pass(
      grid, context, strength,
      [&](const GridSnapshot& snapshot, std::uint64_t x, std::uint64_t y, float weight, PreviewCell& cell) {
        if (cell.code == CODE_SPACE || cell.code == CODE_FULL_BLOCK || cell.bg_index == 0) {
          return;
        }
        const std::uint8_t fg = cell.fg_index;
        const float fg_luma = palette_luma(context.palette, fg);
        int contrasting = 0;
        for (const PreviewCell* n : snapshot.neighbors(x, y)) {
          const std::uint8_t v = visible_index(*n);
          if (v != fg && std::abs(fg_luma - palette_luma(context.palette, v)) / 255.0f >= 0.24f) {
            ++contrasting;
          }
        }
        // Weakly weighted cells (the protected focus region) need one more contrasting neighbour.
        const int needed = weight + 0.25f * context.black_separator_bias <= 0.45f ? 4 : 3;
        if (contrasting >= needed) {
          assign_normalized(cell, fg, 0, context);
        }
      });
}

namespace {

// Colour of a palette index for the neighbour searches; an index outside the palette reads as black,
// as its luma reads as 0.
std::uint32_t index_rgb(std::span<const PaletteEntry> palette, std::size_t index) {
  return index < palette.size() ? entry_rgb(palette[index]) : 0u;
}

// Per palette index, the nearby entry Contrast Push moves to: a brighter foreground and a darker
// background. Both depend only on the index, so they are looked up once per run.
struct ContrastShifts {
  std::array<std::uint8_t, 256> brighter{};
  std::array<std::uint8_t, 256> darker{};
};

// The entry on the wanted side of `index`'s luma that balances closeness of colour (0.28) against
// the luma step (0.72); the first best wins, `fallback` when no entry lies on that side.
template <bool Brighter>
std::uint8_t luma_step_target(std::span<const PaletteEntry> palette, std::size_t index,
                              std::uint8_t fallback) {
  const float base_luma = palette_luma(palette, index);
  const std::uint32_t base_rgb = index_rgb(palette, index);
  bool found = false;
  float best_score = 0.0f;
  std::uint8_t best = fallback;
  for (const PaletteEntry& entry : palette) {
    const float entry_luma = palette_luma(palette, entry.index);
    if (Brighter ? !(entry_luma > base_luma) : !(entry_luma < base_luma)) {
      continue;
    }
    const float step = Brighter ? entry_luma - base_luma : base_luma - entry_luma;
    const float closeness = 1.0f - std::sqrt(weighted_rgb_sq(entry_rgb(entry), base_rgb)) / 255.0f;
    const float score = 0.28f * closeness + 0.72f * step / 255.0f;
    if (!found || score > best_score) {
      found = true;
      best_score = score;
      best = static_cast<std::uint8_t>(entry.index);
    }
  }
  return best;
}

ContrastShifts contrast_shifts(std::span<const PaletteEntry> palette) {
  // The 16-colour twins: k and k + 8 are the dark and bright form of one colour.
  const bool has_twins = palette.size() >= 16;
  ContrastShifts shifts;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto index = static_cast<std::uint8_t>(i);
    shifts.brighter[i] =
        has_twins && i < 8 ? static_cast<std::uint8_t>(i + 8) : luma_step_target<true>(palette, i, index);
    shifts.darker[i] = has_twins && i > 7 ? static_cast<std::uint8_t>(i - 8)
                       : i == 0           ? std::uint8_t{0}
                                          : luma_step_target<false>(palette, i, 0);
  }
  return shifts;
}

}  // namespace

void contrast_push_pass(PreviewGrid& grid, const PostRenderContext& context, float strength) {
  const std::span<const PaletteEntry> palette = context.palette;
  const ContrastShifts shifts = contrast_shifts(palette);
  const float power = pass_strength_power(strength);
  const float focus = std::clamp(context.focus_boost, 0.0f, 1.0f);
  const std::uint64_t width = grid.width;
  const std::uint64_t height = grid.height;
  const bool demote_bright_bg = !context.bright_backgrounds && palette.size() >= 16;
  const auto contrast = [&](std::uint8_t f, std::uint8_t b) {
    return std::abs(palette_luma(palette, f) - palette_luma(palette, b));
  };
  sweep_weighted_cells(
      grid, context,
      [&](std::uint64_t x, std::uint64_t y) {
        // Pushed harder towards the focus region instead of protected there.
        return pass_weight(1.0f + 0.65f * focus_centre(x, y, width, height) * focus, power);
      },
      [&](const GridSnapshot&, std::uint64_t, std::uint64_t, float weight, PreviewCell& cell) {
        if (cell.code == CODE_SPACE) {
          return;
        }
        const std::uint8_t fg = cell.fg_index;
        const std::uint8_t bg = cell.bg_index;
        const std::uint8_t brighter = shifts.brighter[fg];
        const std::uint8_t darker = shifts.darker[bg];
        const float base_contrast = contrast(fg, bg);
        std::uint8_t best_fg = fg;
        std::uint8_t best_bg = bg;
        float best_contrast = base_contrast;
        const std::array<std::array<std::uint8_t, 2>, 3> tries{
            {{brighter, bg}, {fg, darker}, {brighter, darker}}};
        for (auto [f, b] : tries) {
          if (demote_bright_bg && b >= 8) {
            b = static_cast<std::uint8_t>(b - 8);
          }
          const float c = contrast(f, b);
          if (c > best_contrast) {
            best_fg = f;
            best_bg = b;
            best_contrast = c;
          }
        }
        const int gain = static_cast<int>(best_contrast) - static_cast<int>(base_contrast);
        if (gain >= static_cast<int>(weight * 42.0f + 26.0f)) {
          assign_normalized(cell, best_fg, best_bg, context);
        }
      });
}

}  // namespace quib
