/*
 * Tests the helpers that turn ConversionSettings into an output target. output_grid_size derives
 * the character grid from the columns, the rows or auto rows, and the image size.
 * set_output_profile stores a clamped profile index and mirrors its colour mode into use_ice and
 * use_ansi_256. sync_output_profile_for_mode forces the XBIN profile for the XbinFont mode.
 * current_target_text formats the size, and the start-up settings must already match the default
 * profile.
 */
#include "quibcore/model/output_target.h"

#include <gtest/gtest.h>

#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

struct SizeCase {
  std::uint64_t columns;
  std::uint64_t rows;
  bool auto_rows;
  std::uint64_t image_width;
  std::uint64_t image_height;
  GridSize expected;
};

TEST(OutputGridSizeTest, FollowsColumnsAspectAndLimits) {
  // The cases fit round(columns * height / width / 2), halves away from zero, with columns and
  // rows each clamped to 1..500. 80 columns of a 1000x500 image give 80 * 500 / 1000 / 2 = 20
  // rows. 900 columns first become 500, giving 500 * 500 / 1000 / 2 = 125.
  const SizeCase cases[] = {
      {80, 100, true, 1000, 500, {80, 20}},
      {80, 100, true, 100, 1000, {80, 400}},
      {80, 100, true, 10, 10000, {80, 500}},   // clamped
      {80, 100, true, 10000, 10, {80, 1}},     // 0.04 rounds to 0, counts as 1
      {0, 100, true, 100, 100, {1, 1}},        // 0 columns count as 1; 0.5 rounds away from zero
      {3, 100, true, 100, 100, {3, 2}},        // 1.5 rounds up
      {5, 100, true, 100, 100, {5, 3}},        // 2.5 rounds up, not to even
      {900, 100, true, 1000, 500, {500, 125}}, // columns clamped before the rows are derived
      {80, 0, false, 1000, 500, {80, 1}},
      {80, 37, false, 1000, 500, {80, 37}},
      {80, 900, false, 1000, 500, {80, 500}},
      {80, 100, true, 0, 100, {80, 500}},      // no width: infinitely tall
      {80, 100, true, 0, 0, {80, 1}},          // nothing at all
      {80, 100, true, 100, 0, {80, 1}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " cols, rows " << c.rows << (c.auto_rows ? " auto" : "")
                                    << ", image " << c.image_width << "x" << c.image_height);
    ConversionSettings settings;
    settings.columns = c.columns;
    settings.rows = c.rows;
    settings.auto_rows = c.auto_rows;
    EXPECT_EQ(output_grid_size(settings, c.image_width, c.image_height), c.expected);
  }
}

TEST(OutputProfileSelectionTest, MirrorsTheColourModeIntoTheSwitches) {
  struct Case {
    std::size_t requested;
    std::size_t stored;
    bool use_ice;
    bool use_ansi_256;
  };
  // The stored index is clamped to the last profile, 5. use_ice is set for the iCE, BinaryText and
  // XBIN profiles, and use_ansi_256 only for ANSI 256, which matches the colour modes in the
  // profile table.
  const Case cases[] = {
      {0, 0, false, false}, {1, 1, true, false}, {2, 2, false, true},   {3, 3, true, false},
      {4, 4, true, false},  {5, 5, false, false}, {6, 5, false, false}, {999, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    ConversionSettings settings;
    // Both switches start opposite to the expected values and the index starts at 1, so every
    // assertion shows that the call wrote them.
    settings.use_ice = !c.use_ice;
    settings.use_ansi_256 = !c.use_ansi_256;
    std::size_t index = 1;
    set_output_profile(settings, index, c.requested);
    EXPECT_EQ(index, c.stored);
    EXPECT_EQ(settings.use_ice, c.use_ice);
    EXPECT_EQ(settings.use_ansi_256, c.use_ansi_256);
  }
}

TEST(OutputProfileSelectionTest, ModeFourLocksTheXbinProfileAndLeavingKeepsIt) {
  ConversionSettings settings = settings_for_profile();
  std::size_t index = 0;
  set_output_profile(settings, index, PROFILE_DOS_ANSI);

  // The XbinFont mode moves the profile to XBIN and returns true for the change; the second call
  // finds nothing to change and returns false.
  settings.mode = ConversionMode::XbinFont;
  EXPECT_TRUE(sync_output_profile_for_mode(settings, index));
  EXPECT_EQ(index, PROFILE_XBIN);
  EXPECT_TRUE(settings.use_ice);
  EXPECT_FALSE(settings.use_ansi_256);
  EXPECT_FALSE(sync_output_profile_for_mode(settings, index));  // already XBIN

  // Leaving mode 4 returns false and keeps XBIN selected.
  settings.mode = ConversionMode::GeometricScan;
  EXPECT_FALSE(sync_output_profile_for_mode(settings, index));
  EXPECT_EQ(index, PROFILE_XBIN);
}

TEST(OutputProfileSelectionTest, OtherModesLeaveAnyProfile) {
  for (ConversionMode mode : {ConversionMode::GeometricScan, ConversionMode::CoverageRamp, ConversionMode::ReservedMode3}) {
    ConversionSettings settings;
    settings.mode = mode;
    std::size_t index = PROFILE_ANSI_256;
    EXPECT_FALSE(sync_output_profile_for_mode(settings, index));
    EXPECT_EQ(index, PROFILE_ANSI_256);
  }
}

TEST(CurrentTargetTextTest, UsesTheConvertedHeightOnlyForAutoRowsWithASource) {
  struct Case {
    bool auto_rows;
    bool source_loaded;
    std::uint64_t last_height;
    const char* expected;
  };
  // The defaults give 80 columns and 100 rows. Only auto rows with a loaded source use the last
  // converted height, and a height of 0 is shown as 1.
  const Case cases[] = {
      {true, true, 42, "80x42"}, {true, true, 0, "80x1"},   {true, false, 42, "80x100"},
      {false, true, 42, "80x100"}, {false, false, 0, "80x100"},
  };
  for (const Case& c : cases) {
    ConversionSettings settings;
    settings.auto_rows = c.auto_rows;
    EXPECT_EQ(current_target_text(settings, c.source_loaded, c.last_height), c.expected);
  }
}

TEST(ConversionSettingsTest, StartUpSettingsAreTheDefaultsForTheIceProfile) {
  const ConversionSettings settings = settings_for_profile();
  EXPECT_EQ(settings, ConversionSettings{});
  ConversionSettings mirrored = settings;
  std::size_t index = 0;
  // Reapplying the default profile must change nothing, so the default switches already match it.
  set_output_profile(mirrored, index, DEFAULT_PROFILE_INDEX);
  EXPECT_EQ(mirrored, settings);
}

}  // namespace
}  // namespace quib
