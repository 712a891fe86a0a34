/*
 * Checks that each label function returns the listed text for every enum ordinal from 0 to its
 * count, and that equality of the colour and effects settings notices a single changed field.
 */
#include <gtest/gtest.h>

#include "quibcore/prerender/pre_render_color_settings.h"
#include "quibcore/prerender/pre_render_effects_settings.h"

namespace quib {
namespace {

TEST(PreRenderLabels, FollowOrdinals) {
  // Labels in ordinal order; casting i to the enum assumes ordinals run from 0 to the count
  // without gaps.
  const char* spaces[PRE_RENDER_COLOR_SPACE_COUNT] = {"RGB",   "Grayscale", "Black & White", "HSV", "Lab",
                                                      "YCrCb", "XYZ"};
  for (int i = 0; i < PRE_RENDER_COLOR_SPACE_COUNT; ++i) {
    EXPECT_EQ(pre_render_color_space_label(static_cast<PreRenderColorSpace>(i)), spaces[i]) << i;
  }
  const char* sources[CHANNEL_SOURCE_COUNT] = {"Red", "Green", "Blue"};
  for (int i = 0; i < CHANNEL_SOURCE_COUNT; ++i) {
    EXPECT_EQ(channel_source_label(static_cast<ChannelSource>(i)), sources[i]) << i;
  }
  const char* ops[MORPHOLOGY_MODE_COUNT] = {"None", "Dilation", "Erosion", "Opening", "Closing"};
  for (int i = 0; i < MORPHOLOGY_MODE_COUNT; ++i) {
    EXPECT_EQ(morphology_mode_label(static_cast<MorphologyMode>(i)), ops[i]) << i;
  }
}

TEST(PreRenderSettings, EqualitySeesEveryChangedField) {
  PreRenderEffectsSettings effects;
  EXPECT_EQ(effects, PreRenderEffectsSettings{});
  effects.morphology_radius = 2;
  EXPECT_NE(effects, PreRenderEffectsSettings{});

  PreRenderColorSettings colors;
  EXPECT_EQ(colors, PreRenderColorSettings{});
  // One element of an array field; equality must compare the array too.
  colors.colorize_light[2] = 161;
  EXPECT_NE(colors, PreRenderColorSettings{});
}

}  // namespace
}  // namespace quib
