/*
 * Checks that post-render preset keys and settings map both ways. A key yields its preset's
 * settings, and "off" or an unknown key yields the default. Settings are recognised back to the
 * same table entry and label, or named "Custom" when any compared field differs. Recognition
 * compares the enabled flag and every strength in POST_RENDER_STRENGTHS, each reached through a
 * member pointer.
 */
#include "quibcore/postrender/post_render_settings.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(PostRenderSettingsTest, DefaultIsOff) {
  EXPECT_EQ(PostRenderSettings{}, post_render_settings_from_preset("off"));
  EXPECT_EQ(current_post_render_name(PostRenderSettings{}), "Off");
  // An unknown key falls back to the default settings, the same result as "off".
  EXPECT_EQ(post_render_settings_from_preset("nope"), PostRenderSettings{});
}

TEST(PostRenderSettingsTest, EveryPresetButOffEnablesAndIsRecognised) {
  for (const PostRenderPreset& preset : POST_RENDER_PRESETS) {
    const PostRenderSettings settings = post_render_settings_from_preset(preset.key);
    EXPECT_EQ(settings.enabled, preset.key != "off") << preset.key;
    // Recognition returns the table entry itself, so addresses are compared.
    EXPECT_EQ(post_render_preset_for_settings(settings), &preset);
    EXPECT_EQ(current_post_render_name(settings), preset.label);
  }
}

TEST(PostRenderSettingsTest, EnabledFlagAndEveryStrengthTakePartInRecognition) {
  for (const PostRenderPreset& preset : POST_RENDER_PRESETS) {
    PostRenderSettings toggled = preset.settings;
    toggled.enabled = !toggled.enabled;
    EXPECT_EQ(current_post_render_name(toggled), "Custom") << preset.key;
    for (const PostRenderStrength& strength : POST_RENDER_STRENGTHS) {
      SCOPED_TRACE(testing::Message() << preset.key << " " << strength.key);
      PostRenderSettings moved = preset.settings;
      // The member pointer moves exactly one strength by 0.01, and recognition must then reject
      // every preset.
      moved.*strength.field += 0.01f;
      EXPECT_EQ(post_render_preset_for_settings(moved), nullptr);
    }
  }
}

TEST(PostRenderSettingsTest, CleanContrastWithFocusMovedIsCustom) {
  PostRenderSettings settings = post_render_settings_from_preset("clean_contrast");
  EXPECT_EQ(settings.focus_boost, 0.16f);
  settings.focus_boost = 0.5f;
  EXPECT_EQ(current_post_render_name(settings), "Custom");
  settings.focus_boost = 0.16f;
  EXPECT_EQ(current_post_render_name(settings), "Clean Contrast");
}

TEST(PostRenderSettingsTest, PresetValuesInFieldOrder) {
  EXPECT_EQ(post_render_settings_from_preset("metal_split"),
            (PostRenderSettings{true, 0.36f, 0.32f, 0.12f, 0.18f, 0.20f, 0.10f, 0.34f, 0.14f}));
  // Index 7 should name the last of the eight floats above, so the strengths table follows field
  // order.
  EXPECT_EQ(POST_RENDER_STRENGTHS[7].label, "Focus Boost");
}

}  // namespace
}  // namespace quib
