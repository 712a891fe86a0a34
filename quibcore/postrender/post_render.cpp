/*
 * Runs the seven cleanup passes over a converted grid in the table's fixed order, reading each
 * pass's strength through a pointer to member. It gives up on disabled settings, all-zero
 * strengths, and empty or mis-sized grids. Otherwise it builds one shared context holding the
 * profile's palette, a bright-background flag and a reused snapshot buffer. It skips any pass
 * whose best-case weight cannot reach MIN_PASS_WEIGHT.
 */
#include "quibcore/postrender/post_render.h"

#include <algorithm>
#include <array>
#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/postrender/post_render_passes.h"

namespace quib {

bool post_render_allows_bright_backgrounds(std::uint8_t color_mode, std::uint8_t background_mode,
                                           bool use_ice) {
  return use_ice || color_mode == 1 || color_mode == 2 || background_mode == 1 || background_mode == 2;
}

float max_cleanup_pass_weight(float strength) {
  // This is the weight of a cell whose cleanup_weight is 1. Example: strength 0.22 gives 0.22^1.35
  // × 0.55, about 0.071, below 0.12. Passes 1 to 6 therefore need a strength of roughly 0.32 or
  // more to run.
  return pass_weight(1.0f, pass_strength_power(strength));
}

float max_contrast_push_weight(float strength, float focus_boost) {
  // A full focus boost raises the factor to 1.65, which lowers the strength Contrast Push needs
  // from about 0.32 to about 0.22.
  return pass_weight(1.0f + 0.65f * std::clamp(focus_boost, 0.0f, 1.0f), pass_strength_power(strength));
}

namespace {

using PassFunction = void (*)(PreviewGrid&, const PostRenderContext&, float);

struct CleanupPass {
  float PostRenderSettings::*strength;
  PassFunction run;
};

// The fixed order of the passes; each sees what the earlier ones left.
constexpr std::array<CleanupPass, 7> CLEANUP_PASSES{{
    {&PostRenderSettings::clutter_cull, clutter_cull_pass},
    {&PostRenderSettings::background_flatten, background_flatten_pass},
    {&PostRenderSettings::color_boundary_cleanup, color_boundary_cleanup_pass},
    {&PostRenderSettings::overshade_reducer, overshade_reducer_pass},
    {&PostRenderSettings::halfblock_continuity, halfblock_continuity_pass},
    {&PostRenderSettings::black_outline_strength, black_outline_pass},
    {&PostRenderSettings::contrast_push, contrast_push_pass},
}};

}  // namespace

void apply_post_render(std::uint8_t color_mode, std::uint8_t background_mode,
                       const ConversionSettings& settings, PreviewGrid& grid) {
  const PostRenderSettings& post = settings.post_render;
  const bool any_strength = std::any_of(CLEANUP_PASSES.begin(), CLEANUP_PASSES.end(),
                                        [&](const CleanupPass& pass) { return post.*pass.strength > 0.0f; });
  if (!post.enabled || !any_strength || grid.cells.empty()) {
    return;
  }
  // Converted grids hold exactly width * height cells; anything else is left as it is rather than
  // guessed at.
  if (grid.width == 0 || grid.height == 0 || grid.width > grid.cells.size() / grid.height ||
      grid.width * grid.height != grid.cells.size()) {
    return;
  }
  // One buffer lives for the whole call and each pass's snapshot refills it.
  std::vector<PreviewCell> snapshot_storage;
  const PostRenderContext context{
      palette_for_profile(color_mode),
      post_render_allows_bright_backgrounds(color_mode, background_mode, settings.use_ice),
      post.focus_boost,
      settings.render_style.black_separator_bias,
      &snapshot_storage,
  };
  for (const CleanupPass& pass : CLEANUP_PASSES) {
    const float strength = post.*pass.strength;
    // Written as !(strength > 0) so a NaN strength is skipped as well.
    if (!(strength > 0.0f)) {
      continue;
    }
    // A pass too weak to reach the visiting weight anywhere would only copy the grid.
    const bool contrast = pass.run == contrast_push_pass;
    const float reach =
        contrast ? max_contrast_push_weight(strength, post.focus_boost) : max_cleanup_pass_weight(strength);
    if (reach >= MIN_PASS_WEIGHT) {
      pass.run(grid, context, strength);
    }
  }
}

}  // namespace quib
