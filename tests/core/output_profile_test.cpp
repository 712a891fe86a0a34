/*
 * Checks the OUTPUT_PROFILES table. Every profile's background mode must equal its colour mode,
 * and current_profile(i) must return the rows in a fixed order with the listed key, label, format,
 * colour mode and a non-empty description. It also checks color_mode_name's display strings.
 */
#include "quibcore/model/output_profile.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(OutputProfileTest, BackgroundModeFollowsColorModeInEveryProfile) {
  for (const OutputProfile& profile : OUTPUT_PROFILES) {
    EXPECT_EQ(profile.background_mode, profile.color_mode) << profile.key;
  }
}

TEST(OutputProfileTest, TableOrderAndModes) {
  struct Row {
    std::string_view key;
    std::string_view label;
    std::uint8_t format;
    std::uint8_t color_mode;
  };
  // Format 0 is shared by the three ANSI rows, which differ only in colour mode; BinaryText and
  // XBIN use colour mode 1 like iCE ANSI.
  const Row rows[OUTPUT_PROFILE_COUNT] = {
      {"dos_ansi", "DOS ANSI", 0, 0}, {"ice_ansi", "iCE ANSI", 0, 1}, {"ansi_256", "ANSI 256", 0, 2},
      {"bin", "BinaryText", 1, 1},    {"xbin", "XBIN", 2, 1},          {"avatar", "AVATAR", 3, 0},
  };
  for (std::size_t i = 0; i < OUTPUT_PROFILE_COUNT; ++i) {
    const OutputProfile& profile = current_profile(i);
    EXPECT_EQ(profile.key, rows[i].key);
    EXPECT_EQ(profile.label, rows[i].label);
    EXPECT_EQ(profile.format, rows[i].format);
    EXPECT_EQ(profile.color_mode, rows[i].color_mode);
    EXPECT_FALSE(profile.description.empty());
  }
}

TEST(OutputProfileTest, ColorModeNames) {
  EXPECT_EQ(color_mode_name(COLOR_MODE_DOS_BLINK), "16-color DOS");
  EXPECT_EQ(color_mode_name(COLOR_MODE_ICE), "16-color iCE");
  EXPECT_EQ(color_mode_name(COLOR_MODE_ANSI_256), "256-color ANSI");
}

}  // namespace
}  // namespace quib
