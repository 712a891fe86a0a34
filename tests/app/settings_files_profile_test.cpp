/*
 * Tests the profile file: saving settings together with a profile index, loading them back, and
 * the status text each step gives on success and on each kind of failure. Loading does not take
 * the stored switches as they are: the chosen profile index and the mode decide use_ice,
 * use_ansi_256 and the conversion mode, and an index past the last profile loads as
 * PROFILE_AVATAR. Failure messages are checked in full where this code builds the wording, and
 * only by prefix where the JSON parser or encoder supplies it. A failed save must leave any
 * earlier file byte for byte.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "quibcore/model/output_profile.h"
#include "quibapp/io/bounded_read.h"
#include "quibapp/settings_files/profile_file.h"
#include "tests/app/settings_files_test_support.h"

namespace quib {
namespace {

using testing::folder_entries;
using testing::read_text;
using testing::ScratchDir;
using testing::write_file;

TEST(ProfileFileTest, SavedProfileLoadsBackWithItsSettingsAndIndex) {
  ScratchDir dir;
  const auto path = dir / "quibsolvanta.profile.json";
  // The switches are set the way the ANSI 256 profile sets them, so applying that profile on load
  // leaves the settings equal to the ones saved.
  ConversionSettings settings = settings_for_profile();
  settings.columns = 160;
  settings.pre_render_effects = pre_render_effects_settings_from_preset("glitch_scanline");
  settings.use_ice = false;  // as profile 2 (ANSI 256) sets them
  settings.use_ansi_256 = true;

  // On success the result holds the status line rather than an empty value.
  const Result<std::string> saved = run_save_profile(path, settings, PROFILE_ANSI_256);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved.value(), fmt::format("Saved profile: {}", path.string()));

  const Result<LoadedProfile> loaded = run_load_profile(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value().status, fmt::format("Loaded profile: {}", path.string()));
  EXPECT_EQ(loaded.value().applied.profile_index, PROFILE_ANSI_256);
  EXPECT_EQ(loaded.value().applied.settings, settings);
  // A successful save leaves only the profile itself in the folder, with no temporary beside it.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"quibsolvanta.profile.json"});
}

TEST(ProfileFileTest, LoadingAppliesTheProfileAndModeFourLock) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t index;
    bool use_ice;
    bool use_ansi_256;
    ConversionMode mode;
  };
  // The stored switches contradict the profile on purpose: the profile decides.
  const Case cases[] = {
      {"index above the last", R"({"version": 1, "selected_profile": 9, "settings": {"use_ice": true}})",
       PROFILE_AVATAR, false, false, ConversionMode::GeometricScan},
      {"ansi 256", R"({"version": 1, "selected_profile": 2, "settings": {"use_ice": true}})",
       PROFILE_ANSI_256, false, true, ConversionMode::GeometricScan},
      {"mode 4 forces xbin", R"({"version": 1, "selected_profile": 0, "settings": {"mode": "XbinFont"}})",
       PROFILE_XBIN, true, false, ConversionMode::XbinFont},
      {"extra top-level key", R"({"version": 1, "selected_profile": 1, "comment": [1, 2], "settings": {}})",
       PROFILE_ICE_ANSI, true, false, ConversionMode::GeometricScan},
  };
  // Each case writes its text to a fresh folder, so no case can read a file left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "p.json", c.text);
    const Result<LoadedProfile> loaded = run_load_profile(dir / "p.json");
    ASSERT_TRUE(loaded) << loaded.error();
    const AppliedProfile& applied = loaded.value().applied;
    EXPECT_EQ(applied.profile_index, c.index);
    EXPECT_EQ(applied.settings.use_ice, c.use_ice);
    EXPECT_EQ(applied.settings.use_ansi_256, c.use_ansi_256);
    EXPECT_EQ(applied.settings.mode, c.mode);
  }
}

// A settings object with no keys fills every field from settings_for_profile(), as the equality
// with the defaults shows.
TEST(ProfileFileTest, EmptySettingsObjectLoadsTheDefaults) {
  ScratchDir dir;
  write_file(dir / "p.json", R"({"version": 1, "selected_profile": 1, "settings": {}})");
  const Result<LoadedProfile> loaded = run_load_profile(dir / "p.json");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value().applied.settings, settings_for_profile());
}

TEST(ProfileFileTest, LoadFailuresGiveTheStatusText) {
  ScratchDir dir;
  const auto p = dir / "p.json";
  const std::string path = p.string();
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file
    std::string status;
  };
  // Padding valid JSON with SETTINGS_FILE_MAX_BYTES newlines pushes the file past the limit by at
  // least the length of the JSON, so the size check fails rather than the parser.
  std::string oversized = R"({"version": 1, "selected_profile": 1, "settings": {}})";
  oversized.append(SETTINGS_FILE_MAX_BYTES, '\n');
  const Case cases[] = {
      {"missing file", std::nullopt,
       fmt::format("Failed to load profile: Failed to read {}: No such file or directory", path)},
      {"no selected_profile", R"({"version": 1, "settings": {}})",
       fmt::format("Failed to load profile: Failed to parse {}: missing field `selected_profile`", path)},
      {"other version", R"({"version": 2, "selected_profile": 1, "settings": {}})",
       fmt::format("Failed to load profile: Unsupported profile version 2 in {}", path)},
      {"larger than any profile", oversized,
       fmt::format("Failed to load profile: Failed to parse {}: the file is larger than 16 MiB", path)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing first lets the missing-file case see no file; for an absent path remove returns
    // false and does not throw.
    std::filesystem::remove(p);
    if (c.text) write_file(p, *c.text);
    const Result<LoadedProfile> loaded = run_load_profile(p);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.status);
  }

  // Parser messages vary in wording; the frame around them does not.
  write_file(p, R"({"version": 1, "version": 1, "selected_profile": 1, "settings": {}})");
  // A repeated key is rejected as a parse failure; only the frame of the message is checked
  // because the parser supplies the rest.
  const Result<LoadedProfile> twice = run_load_profile(p);
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().starts_with(fmt::format("Failed to load profile: Failed to parse {}: ", path)))
      << twice.error();
}

TEST(ProfileFileTest, SaveFailuresGiveTheStatusTextAndKeepTheOldFile) {
  ScratchDir dir;
  const auto missing = dir / "no such folder" / "p.json";
  // Unlike the UI-state save, this save does not create a missing folder, and the error names the
  // file path.
  const Result<std::string> no_folder = run_save_profile(missing, settings_for_profile(), 1);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(
      no_folder.error(),
      fmt::format("Failed to save profile: Failed to write {}: No such file or directory", missing.string()));

  const auto path = dir / "p.json";
  ASSERT_TRUE(run_save_profile(path, settings_for_profile(), 1));
  const std::string before = read_text(path);
  ConversionSettings broken = settings_for_profile();
  // JSON cannot hold infinity, so encoding fails before anything is written, and the earlier file
  // and folder stay exactly as they were.
  broken.geometric_scan.palette_boost = std::numeric_limits<float>::infinity();
  const Result<std::string> unencodable = run_save_profile(path, broken, 1);
  ASSERT_FALSE(unencodable);
  EXPECT_TRUE(unencodable.error().starts_with("Failed to save profile: Failed to encode profile: "))
      << unencodable.error();
  EXPECT_EQ(read_text(path), before);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"p.json"});
}

}  // namespace
}  // namespace quib
