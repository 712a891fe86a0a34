/*
 * Tests where the settings folder lives and how the UI-state and saved-presets files are read at
 * start-up and written. The start-up readers never report an error: a missing, torn, oversized,
 * wrong-version or malformed file gives no UI state or an empty preset list, and accepted UI
 * values are clamped into range. Saves create missing folders, refuse values that JSON cannot hold
 * before writing anything, and report each failure with a message naming the path. Each test works
 * in its own ScratchDir, and the environment test restores QUIB_SETTINGS_DIR afterwards so that
 * later tests see the variable as it was.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "quibapp/io/bounded_read.h"
#include "quibapp/settings_files/saved_presets_file.h"
#include "quibapp/settings_files/settings_folder.h"
#include "quibapp/settings_files/ui_state_file.h"
#include "quibapp/settings_json/saved_effect_presets_json.h"
#include "tests/app/settings_files_test_support.h"

namespace quib {
namespace {

using testing::folder_entries;
using testing::read_text;
using testing::ScratchDir;
using testing::write_file;

TEST(SettingsFolderTest, LivesInPresetsAtTheRootOfTheSourceTree) {
  // Both sides go through weakly_canonical so that symlinks or a trailing separator cannot make
  // equal folders compare unequal.
  EXPECT_EQ(std::filesystem::weakly_canonical(workspace_root()),
            std::filesystem::weakly_canonical(QUIB_SOURCE_DIR));
  // Both file names are fixed and joined directly under the given folder.
  EXPECT_EQ(ui_state_path("/s"), std::filesystem::path("/s/ui_state.json"));
  EXPECT_EQ(saved_effect_presets_path("/s"), std::filesystem::path("/s/pre_render_effects.json"));
}

TEST(SettingsFolderTest, QuibSettingsDirReplacesTheFolderOnlyWhenSetAndNotEmpty) {
  // The outer value is copied into a string before the loop changes the variable, since the
  // pointer from getenv is not kept valid across setenv.
  const char* outer = std::getenv("QUIB_SETTINGS_DIR");
  const std::optional<std::string> saved = outer ? std::optional<std::string>(outer) : std::nullopt;
  const struct {
    std::optional<std::string> value;
    std::filesystem::path folder;
  } cases[] = {
      {std::nullopt, workspace_root() / "presets"},
      {"", workspace_root() / "presets"},
      {"/tmp/quib test settings", "/tmp/quib test settings"},
  };
  // An empty value falls back to the presets folder just as an unset one does.
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("QUIB_SETTINGS_DIR", c.value->c_str(), 1);
    } else {
      ::unsetenv("QUIB_SETTINGS_DIR");
    }
    EXPECT_EQ(default_settings_folder(), c.folder) << c.value.value_or("(unset)");
  }
  // Restores the variable as it was before the test, whether it was set or unset.
  if (saved) {
    ::setenv("QUIB_SETTINGS_DIR", saved->c_str(), 1);
  } else {
    ::unsetenv("QUIB_SETTINGS_DIR");
  }
}

TEST(UiStateFileTest, StartUpTakesOnlyReadableVersionOneFilesClamped) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file
    std::optional<UiState> expected;
  };
  // Missing keys take 1.0 and 14.0; from these cases zoom is clamped down to 1.75 and the font
  // size up to 11, and any version other than 1 or an absent version rejects the whole file.
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"version only", R"({"version": 1})", UiState{1, 1.0f, 14.0f}},
      {"both sizes", R"({"version": 1, "interface_zoom_factor": 1.25, "floating_panel_font_size": 18.0})",
       UiState{1, 1.25f, 18.0f}},
      {"zoom too large", R"({"version": 1, "interface_zoom_factor": 3.0})", UiState{1, 1.75f, 14.0f}},
      {"font too small", R"({"version": 1, "floating_panel_font_size": 8})", UiState{1, 1.0f, 11.0f}},
      {"other version", R"({"version": 2, "interface_zoom_factor": 1.5})", std::nullopt},
      {"no version", R"({"interface_zoom_factor": 1.5})", std::nullopt},
      {"torn file", R"({"version": 1, "interface_zo)", std::nullopt},
      {"not json", "zoom=1.5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.text) write_file(ui_state_path(dir.path()), *c.text);
    EXPECT_EQ(load_ui_state(dir.path()), c.expected);
  }
}

TEST(UiStateFileTest, StartUpIgnoresAFileLargerThanAnySettingsFile) {
  ScratchDir dir;
  std::string padded = R"({"version": 1, "interface_zoom_factor": 1.5})";
  // The padding is only spaces, so the file would parse; load_ui_state refuses it on size alone
  // and returns nothing.
  padded.append(SETTINGS_FILE_MAX_BYTES, ' ');  // valid JSON, but no file of ours is this large
  write_file(ui_state_path(dir.path()), padded);
  EXPECT_EQ(load_ui_state(dir.path()), std::nullopt);
}

TEST(UiStateFileTest, SavesTheDocumentedTextCreatingTheFolder) {
  ScratchDir dir;
  const auto folder = dir / "a" / "b" / "presets";
  // Every missing folder on the path a/b/presets is created before the file is written.
  ASSERT_TRUE(save_ui_state(UiState{}, folder));
  // The exact text: two-space indent, floats always written with a fraction, and no trailing
  // newline.
  EXPECT_EQ(
      read_text(ui_state_path(folder)),
      "{\n  \"version\": 1,\n  \"interface_zoom_factor\": 1.0,\n  \"floating_panel_font_size\": 14.0\n}");
  ASSERT_TRUE(save_ui_state(UiState{1, 0.85f, 26.0f}, folder));
  // 0.85 and 26 come back equal as floats, so the text holds enough digits to round-trip them.
  EXPECT_EQ(load_ui_state(folder), (UiState{1, 0.85f, 26.0f}));
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"ui_state.json"});
}

TEST(SettingsFilesSaveTest, FailuresCarryTheirMessagesAndKeepTheOldFile) {
  ScratchDir dir;
  // A file where the settings folder should be.
  const auto blocked = dir / "presets";
  write_file(blocked, "not a folder");
  // Creating the folder fails because a plain file holds its name, and the message names the
  // folder rather than the file.
  const Status ui_blocked = save_ui_state(UiState{}, blocked);
  ASSERT_FALSE(ui_blocked);
  EXPECT_EQ(ui_blocked.error(), fmt::format("Failed to create {}: Not a directory", blocked.string()));
  const Status presets_blocked = save_saved_effect_presets({}, blocked / "deeper");
  ASSERT_FALSE(presets_blocked);
  EXPECT_EQ(presets_blocked.error(),
            fmt::format("Failed to create {}: Not a directory", (blocked / "deeper").string()));

  // Values JSON cannot hold: nothing is written, the earlier file stays.
  const auto folder = dir / "settings";
  ASSERT_TRUE(save_ui_state(UiState{}, folder));
  const std::string before = read_text(ui_state_path(folder));
  // NaN is refused while encoding, the message names the offending field, and the earlier file is
  // kept.
  const Status nan_ui = save_ui_state(UiState{1, std::numeric_limits<float>::quiet_NaN(), 14.0f}, folder);
  ASSERT_FALSE(nan_ui);
  EXPECT_TRUE(nan_ui.error().starts_with("Failed to encode UI state: ")) << nan_ui.error();
  EXPECT_NE(nan_ui.error().find("interface_zoom_factor"), std::string::npos) << nan_ui.error();
  EXPECT_EQ(read_text(ui_state_path(folder)), before);

  std::vector<SavedEffectsPreset> infinite =
      testing::numbered_presets(1, std::numeric_limits<float>::infinity());
  // An encoding failure creates no presets file at all, as the folder listing afterwards shows.
  const Status inf_presets = save_saved_effect_presets(infinite, folder);
  ASSERT_FALSE(inf_presets);
  EXPECT_TRUE(inf_presets.error().starts_with("Failed to encode effect presets: ")) << inf_presets.error();
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"ui_state.json"});

  // The file's own name taken by a folder: the write fails and names the file.
  std::filesystem::create_directories(saved_effect_presets_path(folder) / "x");
  // The file's own path is a folder that is not empty, so the write fails, and the message names
  // the file's path.
  const Status into_folder = save_saved_effect_presets(testing::numbered_presets(2, 0.1f), folder);
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error(),
            fmt::format("Failed to write {}: Is a directory", saved_effect_presets_path(folder).string()));
}

TEST(SavedPresetsFileTest, StartUpSortsByLowerCasedNameKeepingFileOrderOfEquals) {
  ScratchDir dir;
  std::vector<SavedEffectsPreset> in_file;
  for (const char* name : {"beta", "Alpha", "alpha", "ALPHA"}) {
    in_file.push_back({name, pre_render_effects_settings_from_preset("halftone_print")});
  }
  in_file[2].settings.noise = 0.5f;  // tells the two "alpha"s apart
  ASSERT_TRUE(save_saved_effect_presets(in_file, dir.path()));

  // Entries with equal lower-cased names keep their file order, giving Alpha, alpha, ALPHA, then
  // beta.
  const std::vector<SavedEffectsPreset> loaded = load_saved_effect_presets(dir.path());
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[0], in_file[1]);
  EXPECT_EQ(loaded[1], in_file[2]);
  EXPECT_EQ(loaded[2], in_file[3]);
  EXPECT_EQ(loaded[3], in_file[0]);
}

TEST(SavedPresetsFileTest, StartUpFallsBackToAnEmptyListSilently) {
  // The half-way cut of a real encoder output stands for a save stopped part way through.
  const std::string valid_entry = saved_effect_presets_to_json(testing::numbered_presets(1, 0.2f)).value();
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"no file", std::nullopt},
      {"object instead of array", R"({"name": "a", "settings": {}})"},
      {"entry without settings", R"([{"name": "a"}])"},
      {"torn file", valid_entry.substr(0, valid_entry.size() / 2)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.text) write_file(saved_effect_presets_path(dir.path()), *c.text);
    // Each bad file gives an empty list, and since the loader returns only the list, no error can
    // reach the caller.
    EXPECT_TRUE(load_saved_effect_presets(dir.path()).empty());
  }
  ScratchDir dir;
  // The whole entry loads back intact, which shows the failures above come from the damage to the
  // file rather than from the entry itself.
  write_file(saved_effect_presets_path(dir.path()), valid_entry);
  EXPECT_EQ(load_saved_effect_presets(dir.path()), testing::numbered_presets(1, 0.2f));
}

}  // namespace
}  // namespace quib
