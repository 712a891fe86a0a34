/*
 * Tests the coverage-ramp settings model: the default ramp inside ConversionSettings, the preset
 * table, how a ramp is matched back to its preset, and the display text. Each test builds a
 * CoverageRampSettings, either from defaults or from a preset's entries. It then asks
 * coverage_ramp_preset_for_settings and current_coverage_ramp_text what the ramp is. A ramp that
 * equals no preset entry for entry must read as "Custom".
 */
#include "quibcore/convert/coverage_ramp_settings.h"

#include <gtest/gtest.h>

#include "quibcore/model/conversion_settings.h"

namespace quib {
namespace {

TEST(CoverageRampSettingsTest, DefaultRampIsToonShades) {
  const CoverageRampSettings ramp = ConversionSettings{}.coverage_ramp;
  ASSERT_EQ(ramp.entries.size(), 9u);
  EXPECT_EQ(ramp.entries[1], (CoverageRampEntry{true, 0xB0, 25}));
  EXPECT_EQ(ramp.entries[8], (CoverageRampEntry{true, 0xDB, 100}));
  EXPECT_EQ(current_coverage_ramp_text(ramp), "Toon + Shades   ░▒▓█▀▄▌▐");
}

// Each preset is copied into settings and must then be found again by address. This shows that
// matching compares entries and returns the table's own element. Every preset must start with an
// enabled 0x20 at 0 percent and end at 100 percent.
TEST(CoverageRampSettingsTest, PresetsCopyAndAreRecognisedByTheirEntries) {
  for (const CoverageRampPreset& preset : COVERAGE_RAMP_PRESETS) {
    SCOPED_TRACE(preset.key);
    const CoverageRampSettings ramp = coverage_ramp_settings_from_preset(preset.entries);
    EXPECT_EQ(ramp.entries.size(), preset.entries.size());
    EXPECT_LE(ramp.entries.size(), COVERAGE_RAMP_MAX_ENTRIES);
    EXPECT_EQ(coverage_ramp_preset_for_settings(ramp), &preset);
    EXPECT_EQ(ramp.entries.front(), (CoverageRampEntry{true, 0x20, 0}));
    EXPECT_EQ(ramp.entries.back().coverage_percent, 100);
  }
}

// Each edit changes one field, or the entry count, of a default ramp. Any single change must leave
// it matching no preset. The edits on entry 3 need a default ramp of at least four entries.
TEST(CoverageRampSettingsTest, AnyEditMakesTheRampCustom) {
  using Edit = void (*)(CoverageRampSettings&);
  const Edit edits[] = {
      [](CoverageRampSettings& r) { r.entries[3].enabled = false; },
      [](CoverageRampSettings& r) { r.entries[3].code = 0xB1; },
      [](CoverageRampSettings& r) { r.entries[3].coverage_percent = 76; },
      [](CoverageRampSettings& r) { r.entries.pop_back(); },
      [](CoverageRampSettings& r) { r.entries.push_back({}); },
      [](CoverageRampSettings& r) { r.entries.clear(); },
  };
  for (const Edit edit : edits) {
    CoverageRampSettings ramp;
    edit(ramp);
    EXPECT_EQ(coverage_ramp_preset_for_settings(ramp), nullptr);
    EXPECT_EQ(current_coverage_ramp_text(ramp), "Custom");
  }
}

TEST(CoverageRampSettingsTest, PresetTextIsLabelTwoSpacesPreview) {
  EXPECT_EQ(ramp_preset_text(COVERAGE_RAMP_PRESETS[0]), "Toon Blocks   █▀▄▌▐");
  EXPECT_EQ(ramp_preset_text(COVERAGE_RAMP_PRESETS[4]), "ASCII Soft   `.,:;ox%#@");
}

// Preset 2 is checked entry by entry against parallel code and percent arrays. Five codes share 50
// percent, so the percentages alone do not fix the order of the entries. The streamed index names
// a failing entry.
TEST(CoverageRampSettingsTest, ExtendedRampUsesTheDocumentedCodes) {
  const auto& entries = COVERAGE_RAMP_PRESETS[2].entries;
  const std::uint8_t codes[] = {0x20, 0xFA, 0x3A, 0xB0, 0x16, 0xB1, 0xDF, 0xDC, 0xDD, 0xDE, 0xB2, 0xDB};
  const std::uint8_t percents[] = {0, 10, 18, 25, 38, 50, 50, 50, 50, 50, 75, 100};
  ASSERT_EQ(entries.size(), std::size(codes));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i], (CoverageRampEntry{true, codes[i], percents[i]})) << i;
  }
}

}  // namespace
}  // namespace quib
