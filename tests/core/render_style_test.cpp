/*
 * Tests the render style presets: a table of named presets whose settings hold six float weights.
 * Preset keys map to settings, and settings map back to a preset only by exact value. A weight
 * table of pointers to members reaches each field by its key.
 */
#include "quibcore/convert/render_style.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quib {
namespace {

TEST(RenderStyleTest, DefaultIsClassicSceneClean) {
  EXPECT_EQ(RenderStyleSettings{}, render_style_settings_from_preset("classic_scene_clean"));
  EXPECT_EQ(current_render_style_name(RenderStyleSettings{}), "Classic Scene Clean");
}

TEST(RenderStyleTest, UnknownPresetKeyGivesTheDefault) {
  // Keys match exactly, so a different case or a trailing space falls back to the default
  // settings.
  for (const char* key : {"unknown", "", "Neutral", "classic_scene_clean "}) {
    EXPECT_EQ(render_style_settings_from_preset(key), RenderStyleSettings{}) << key;
  }
}

TEST(RenderStyleTest, EveryPresetIsRecognisedByItsOwnValues) {
  for (const RenderStylePreset& preset : RENDER_STYLE_PRESETS) {
    const RenderStyleSettings style = render_style_settings_from_preset(preset.key);
    EXPECT_EQ(render_style_preset_for_settings(style), &preset);
    EXPECT_EQ(current_render_style_name(style), preset.label);
  }
}

TEST(RenderStyleTest, AnyWeightOffItsPresetValueIsCustomAndBackIsThePresetAgain) {
  for (const RenderStylePreset& preset : RENDER_STYLE_PRESETS) {
    for (const RenderStyleWeight& weight : RENDER_STYLE_WEIGHTS) {
      SCOPED_TRACE(testing::Message() << preset.key << " " << weight.key);
      RenderStyleSettings style = preset.settings;
      const float original = style.*weight.field;
      // nextafter moves the weight by the smallest float step, so even a one-step change must turn
      // the settings into Custom, and restoring the value must find the preset again.
      style.*weight.field = std::nextafter(original, 2.0f);
      EXPECT_EQ(current_render_style_name(style), "Custom");
      EXPECT_EQ(render_style_preset_for_settings(style), nullptr);
      style.*weight.field = original;
      EXPECT_EQ(current_render_style_name(style), preset.label);
    }
  }
}

TEST(RenderStyleTest, WeightTableCoversEveryFieldOnce) {
  RenderStyleSettings style{};
  for (const RenderStyleWeight& weight : RENDER_STYLE_WEIGHTS) {
    // Writing -1 through each member pointer and comparing with all six fields at -1 fails if any
    // field has no entry in the table.
    style.*weight.field = -1.0f;
  }
  EXPECT_EQ(style, (RenderStyleSettings{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f}));
  EXPECT_EQ(RENDER_STYLE_WEIGHTS[5].label, "Halfblock Curve Bias");
}

TEST(RenderStyleTest, PresetTablesMatchTheirPublishedValues) {
  EXPECT_EQ(RENDER_STYLE_PRESETS[0].settings, (RenderStyleSettings{0.45f, 0.30f, 0.35f, 0.35f, 0.30f, 0.35f}));
  EXPECT_EQ(render_style_settings_from_preset("metal_split"),
            (RenderStyleSettings{0.92f, 0.94f, 0.58f, 0.56f, 0.92f, 0.60f}));
  EXPECT_EQ(render_style_settings_from_preset("folded_font").halfblock_curve_bias, 0.84f);
}

}  // namespace
}  // namespace quib
