/*
 * Tests how parsed options are merged with a stored profile by apply_cli_settings, how
 * load_conversion_setup reads a font bank or profile file and words its failures, and that a
 * profile written by run_save_profile reads back equal. options_from parses arguments as the
 * program does. stored_profile builds a profile whose 120 columns and 30 rows differ from the
 * override values used, so it is visible which side won.
 */
#include "quibcli/conversion_setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/io/bounded_read.h"
#include "quibapp/settings_files/profile_file.h"

namespace quib {
namespace {

// Only the index, mode, columns and rows are set; every other setting keeps the AppProfile
// default.
AppProfile stored_profile(std::uint64_t selected, ConversionMode mode) {
  AppProfile profile;
  profile.selected_profile = selected;
  profile.settings.mode = mode;
  profile.settings.columns = 120;
  profile.settings.rows = 30;
  return profile;
}

// On a parse failure this records a non-fatal failure and returns default options, so the test
// still runs to the end.
CliOptions options_from(const std::vector<std::string>& args) {
  auto parsed = parse_cli_arguments(args);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? parsed.value() : CliOptions{};
}

// An empty profile means no profile file, so the start-up settings apply. The last two fields are
// the expected final index and mode.
struct OrderCase {
  const char* what;
  std::optional<AppProfile> profile;
  std::vector<std::string> args;
  std::size_t profile_index;
  ConversionMode mode;
};

// The order is profile, then -t and -m, then the Mode 4 rule forcing XBIN. For example, an
// ICE_ANSI profile in XbinFont mode with "-t dos_ansi -m 2" switches to CoverageRamp before the
// rule, so the rule does not fire and DOS_ANSI stays. Index 9 maps to AVATAR, and leaving Mode 4
// with -m 1 keeps XBIN, since nothing resets the target.
TEST(ConversionSetup, OptionsApplyAfterTheProfileAndBeforeModeFoursRule) {
  const std::vector<OrderCase> cases = {
      {"start-up settings", std::nullopt, {}, PROFILE_ICE_ANSI, ConversionMode::GeometricScan},
      {"profile's own index",
       stored_profile(PROFILE_BIN, ConversionMode::CoverageRamp),
       {},
       PROFILE_BIN,
       ConversionMode::CoverageRamp},
      {"index above 5 is avatar",
       stored_profile(9, ConversionMode::GeometricScan),
       {},
       PROFILE_AVATAR,
       ConversionMode::GeometricScan},
      {"a Mode 4 profile is XBIN",
       stored_profile(PROFILE_DOS_ANSI, ConversionMode::XbinFont),
       {},
       PROFILE_XBIN,
       ConversionMode::XbinFont},
      {"target replaces the profile's",
       stored_profile(PROFILE_BIN, ConversionMode::GeometricScan),
       {"-t", "ansi_256"},
       PROFILE_ANSI_256,
       ConversionMode::GeometricScan},
      {"Mode 4 overrules a target",
       stored_profile(PROFILE_ICE_ANSI, ConversionMode::XbinFont),
       {"-t", "dos_ansi"},
       PROFILE_XBIN,
       ConversionMode::XbinFont},
      {"a mode option comes before the rule",
       stored_profile(PROFILE_ICE_ANSI, ConversionMode::XbinFont),
       {"-t", "dos_ansi", "-m", "2"},
       PROFILE_DOS_ANSI,
       ConversionMode::CoverageRamp},
      {"-m 4 overrules -t",
       std::nullopt,
       {"-m", "4", "-t", "ansi_256"},
       PROFILE_XBIN,
       ConversionMode::XbinFont},
      {"leaving Mode 4 keeps XBIN",
       stored_profile(PROFILE_XBIN, ConversionMode::XbinFont),
       {"-m", "1"},
       PROFILE_XBIN,
       ConversionMode::GeometricScan},
  };
  for (const OrderCase& c : cases) {
    // The result is taken without a check, so every case here must be accepted.
    const ConversionSetup setup = apply_cli_settings(options_from(c.args), c.profile).value();
    EXPECT_EQ(setup.profile_index, c.profile_index) << c.what;
    EXPECT_EQ(setup.settings.mode, c.mode) << c.what;
    // The colour switches always mirror the profile that ends up current.
    const std::uint8_t color_mode = current_profile(setup.profile_index).color_mode;
    // For example, with the ansi_256 target use_ansi_256 is true and use_ice false.
    EXPECT_EQ(setup.settings.use_ice, color_mode == COLOR_MODE_ICE) << c.what;
    EXPECT_EQ(setup.settings.use_ansi_256, color_mode == COLOR_MODE_ANSI_256) << c.what;
  }
}

// -c 60 changes only columns. -r 40 sets rows and also turns auto_rows off; columns keeps the
// profile's 120.
TEST(ConversionSetup, ColumnsAndRowsOverrideTheProfileAndRowsTurnAutoRowsOff) {
  const AppProfile profile = stored_profile(PROFILE_ICE_ANSI, ConversionMode::GeometricScan);
  const ConversionSetup as_stored = apply_cli_settings(options_from({}), profile).value();
  EXPECT_EQ(as_stored.settings.columns, 120u);
  EXPECT_TRUE(as_stored.settings.auto_rows);

  const ConversionSetup columns = apply_cli_settings(options_from({"-c", "60"}), profile).value();
  EXPECT_EQ(columns.settings.columns, 60u);
  EXPECT_EQ(columns.settings.rows, 30u);
  EXPECT_TRUE(columns.settings.auto_rows);

  const ConversionSetup rows = apply_cli_settings(options_from({"-r", "40"}), profile).value();
  EXPECT_EQ(rows.settings.columns, 120u);
  EXPECT_EQ(rows.settings.rows, 40u);
  EXPECT_FALSE(rows.settings.auto_rows);
}

// Non-default nested fields such as the Oklab metric and the 0.25 outline priority are set, so
// comparing the whole settings struct catches any field the setup drops.
TEST(ConversionSetup, AProfileReplacesEverySetting) {
  AppProfile profile = stored_profile(PROFILE_ICE_ANSI, ConversionMode::GeometricScan);
  profile.settings.geometric_scan.color_metric = ColorMetric::Oklab;
  profile.settings.render_style.outline_priority = 0.25f;
  const ConversionSetup setup = apply_cli_settings(options_from({}), profile).value();
  EXPECT_EQ(setup.settings, profile.settings);
}

TEST(ConversionSetup, LoadsTheFontBankAndReportsBadFiles) {
  testing::ScratchDir dir;
  testing::Bytes bank(4096);
  // i * 31 wraps to a byte, so the bank is not uniform and a shifted or missing byte would break
  // the comparison.
  for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<std::uint8_t>(i * 31);
  testing::write_file(dir / "bank.fnt", bank);
  // 100 bytes is far short of the 4096-byte bank, so this file must be rejected just like a
  // missing one.
  testing::write_file(dir / "short.fnt", testing::Bytes(100, 0xFF));

  const auto loaded = load_conversion_setup(options_from({"--font", (dir / "bank.fnt").string(), "a.png"}));
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_NE(loaded.value().custom_font, nullptr);
  EXPECT_TRUE(std::equal(bank.begin(), bank.end(), loaded.value().custom_font->begin()));

  for (const char* name : {"short.fnt", "missing.fnt"}) {
    const auto failed = load_conversion_setup(options_from({"--font", (dir / name).string(), "a.png"}));
    ASSERT_FALSE(failed.has_value()) << name;
    // rfind with position 0 is a prefix test: each error must begin with this text.
    EXPECT_EQ(failed.error().rfind("Failed to load Mode 4 font: ", 0), 0u) << failed.error();
  }
}

TEST(ProfileFile, LoadFailuresUseTheProfileMenusMessages) {
  testing::ScratchDir dir;
  const std::string valid_settings = R"("settings": {})";
  testing::write_file(dir / "broken.json", "{\"version\": 1,");
  // Lacks selected_profile. Only that name has to appear in the error.
  testing::write_file(dir / "unselected.json", "{\"version\": 1, " + valid_settings + "}");
  // The repeated "version" key must be rejected as a parse error.
  testing::write_file(dir / "twice.json",
                      "{\"version\": 1, \"version\": 1, \"selected_profile\": 1, " + valid_settings + "}");
  testing::write_file(dir / "v2.json", "{\"version\": 2, \"selected_profile\": 1, " + valid_settings + "}");
  // One byte over SETTINGS_FILE_MAX_BYTES, enough to trigger the size message.
  testing::write_file(dir / "huge.json", std::string(SETTINGS_FILE_MAX_BYTES + 1, ' '));
  // A folder with a .json name makes the read fail with "Is a directory".
  std::filesystem::create_directory(dir / "folder.json");

  // Paths appear in the messages exactly as path::string() prints them.
  const auto shown = [&](const char* name) { return (dir / name).string(); };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing.json", "Failed to load profile: Failed to read " + shown("missing.json") + ": No such file"},
      {"folder.json", "Failed to load profile: Failed to read " + shown("folder.json") + ": Is a directory"},
      {"huge.json", "Failed to load profile: Failed to parse " + shown("huge.json") + ": the file is larger than 16 MiB"},
      {"broken.json", "Failed to load profile: Failed to parse " + shown("broken.json") + ": "},
      {"unselected.json", "selected_profile"},
      {"twice.json", "Failed to load profile: Failed to parse " + shown("twice.json") + ": "},
      {"v2.json", "Failed to load profile: Unsupported profile version 2 in " + shown("v2.json")},
  };
  for (const auto& [name, message] : cases) {
    const auto loaded = load_conversion_setup(options_from({"-p", (dir / name).string(), "a.png"}));
    ASSERT_FALSE(loaded.has_value()) << name;
    EXPECT_NE(loaded.error().find(message), std::string::npos) << loaded.error();
  }
}

TEST(ProfileFile, SavedProfilesLoadBackEqual) {
  testing::ScratchDir dir;
  // ReservedMode3 with ANSI_256 and a non-default blur, so the round trip covers values other than
  // the defaults.
  AppProfile profile = stored_profile(PROFILE_ANSI_256, ConversionMode::ReservedMode3);
  profile.settings.pre_render_effects.box_blur = 0.3f;
  const auto saved = run_save_profile(dir / "p.json", profile.settings, profile.selected_profile);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved.value(), "Saved profile: " + (dir / "p.json").string());
  const auto loaded = read_profile_file(dir / "p.json");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // Compares the whole AppProfile, index included, not just the settings.
  EXPECT_EQ(loaded.value(), profile);

  // The folder "no" does not exist, so the write fails and the system's error text follows the
  // path.
  const auto unwritable = run_save_profile(dir / "no" / "p.json", profile.settings, profile.selected_profile);
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error(), "Failed to save profile: Failed to write " +
                                    (dir / "no" / "p.json").string() + ": No such file or directory");
}

}  // namespace
}  // namespace quib
