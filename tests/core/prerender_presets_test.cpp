/*
 * Tests the built-in effect presets and how a settings value is named. Each built-in's settings
 * must be recognised as that same preset, and "clean" and unknown keys must give default settings.
 * A few preset fields are checked against their listed values. Name and description must look
 * through the saved presets first, taking the first match, then the built-ins, and otherwise
 * report a custom stack.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quibcore/prerender/effect_presets.h"

namespace quib {
namespace {

TEST(EffectPresets, EachBuiltInIsRecognisedByItsOwnRecord) {
  for (const EffectPresetInfo& info : builtin_effect_presets()) {
    const auto found =
        pre_render_effects_preset_for_settings(pre_render_effects_settings_from_preset(info.key));
    // Round trip from key to settings and back; it fails if two built-ins share the same settings.
    ASSERT_TRUE(found.has_value()) << info.key;
    EXPECT_EQ(found->key, info.key);
    // Every built-in sets morphology_radius to 1.
    EXPECT_EQ(pre_render_effects_settings_from_preset(info.key).morphology_radius, 1) << info.key;
  }
}

TEST(EffectPresets, CleanIsTheDefaultAndUnknownKeysFallBackToIt) {
  EXPECT_EQ(pre_render_effects_settings_from_preset("clean"), PreRenderEffectsSettings{});
  // An unknown key gives the same result as "clean", the default settings.
  EXPECT_EQ(pre_render_effects_settings_from_preset("no_such_look"), PreRenderEffectsSettings{});
  EXPECT_NE(pre_render_effects_settings_from_preset("toon_ink"), PreRenderEffectsSettings{});
}

TEST(EffectPresets, PresetFieldsAsListed) {
  const auto toon = pre_render_effects_settings_from_preset("toon_ink");
  EXPECT_EQ(toon.median_blur_radius, 1);
  EXPECT_EQ(toon.toon_levels, 5);
  EXPECT_EQ(toon.toon_edge_strength, 0.82f);
  const auto glitch = pre_render_effects_settings_from_preset("glitch_scanline");
  EXPECT_EQ(glitch.glitch, 0.72f);
  EXPECT_EQ(glitch.film_grain, 0.22f);
  const auto print = pre_render_effects_settings_from_preset("halftone_print");
  EXPECT_EQ(print.halftone, 0.72f);
  EXPECT_EQ(print.vignette, 0.1f);
  const auto paint = pre_render_effects_settings_from_preset("soft_watercolor");
  EXPECT_EQ(paint.watercolor, 0.78f);
  EXPECT_EQ(paint.gaussian_blur, 0.18f);
}

TEST(EffectPresets, NamesAndDescriptions) {
  const PreRenderEffectsSettings clean;
  PreRenderEffectsSettings toon = pre_render_effects_settings_from_preset("toon_ink");
  PreRenderEffectsSettings custom = toon;
  custom.sharpen = 0.09f;
  // "Mine" and "Second" hold the same settings, so the first one in the list must win. "Also
  // clean" holds the defaults, so default settings take its name rather than "Clean".
  const std::vector<SavedEffectsPreset> saved = {{"Mine", custom}, {"Also clean", clean}, {"Second", custom}};

  struct Case {
    const char* what;
    PreRenderEffectsSettings settings;
    std::vector<SavedEffectsPreset> saved;
    const char* name;
    const char* description;
  };
  const Case cases[] = {
      {"fresh start", clean, {}, "Clean", "No image effects. Keep only the pre-render color operations."},
      {"built-in",
       toon,
       {},
       "Toon Ink",
       "Flatten colors, tighten edges, and push a comic-style outlined render."},
      {"one slider moved", custom, {}, "Custom", "Custom effect stack."},
      {"first saved match wins", custom, saved, "Saved: Mine", "Saved preset: Mine"},
      {"saved before built-in", clean, saved, "Saved: Also clean", "Saved preset: Also clean"},
      {"saved list without a match", toon, saved, "Toon Ink",
       "Flatten colors, tighten edges, and push a comic-style outlined render."},
  };
  // Name and description must agree on which preset was found.
  for (const Case& c : cases) {
    EXPECT_EQ(current_effect_preset_name(c.settings, c.saved), c.name) << c.what;
    EXPECT_EQ(effect_preset_description(c.settings, c.saved), c.description) << c.what;
  }
}

}  // namespace
}  // namespace quib
