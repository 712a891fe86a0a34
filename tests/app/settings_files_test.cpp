/*
 * Checks the settings-file layer against a fresh scratch folder for each test. It covers saving a
 * UI state file and reading it back, and it checks that missing or broken text reads as nothing.
 * It also checks that a file of another version is parsed but ignored at startup. For file
 * replacement, it checks that a failed write keeps the old contents, leaves no temporary file, and
 * preserves permissions. The fixture derives the folder from the scratch root and the file from
 * the folder, and write_raw places hand-made text so the reader can be tested without the writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "quibgui/app/shell/quib_app.h"
#include "quibgui/app/shell/settings_files.h"
#include "image_test_fixtures.h"
#include "shell_test_support.h"

namespace quib {
namespace {

namespace fs = std::filesystem;

struct SettingsFolder : ::testing::Test {
  // root is initialised from scratch. This only works because scratch is declared before root;
  // swapping the two fields would read scratch before it is built.
  SettingsFolder() : root(scratch.path()) {}

  // The first test pins this to root/"presets", so a change in settings_folder shows up there.
  fs::path folder() const { return settings_folder(root); }
  fs::path file() const { return folder() / UI_STATE_FILE_NAME; }

  // Reads the whole file byte for byte. A file that cannot be opened yields an empty string rather
  // than throwing.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The folder is created first because ofstream does not create directories. Binary mode writes
  // the text with no newline translation.
  void write_raw(const std::string& text) {
    fs::create_directories(folder());
    std::ofstream(file(), std::ios::binary) << text;
  }

  test::ScratchDir scratch;
  fs::path root;
};

TEST_F(SettingsFolder, TheFirstSaveCreatesTheFolderAndTheFileReadsBack) {
  ASSERT_TRUE(write_ui_state_file(file(), UiState{1, 1.25f, 18.0f}));
  EXPECT_EQ(folder(), root / "presets");
  EXPECT_EQ(read_ui_state_file(file()), (UiState{1, 1.25f, 18.0f}));
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFolder, MissingOrMalformedFilesReadAsNothing) {
  // No file exists yet, and that must read as an empty optional, not as an error.
  EXPECT_FALSE(read_ui_state_file(file()));
  // JSON cut off after a key, so the parser runs out of input mid-value.
  write_raw("{\"version\": 1, \"interface_zoom_factor\": ");
  EXPECT_FALSE(read_ui_state_file(file()));
}

TEST_F(SettingsFolder, AnotherVersionIsReadButNotUsedAtStart) {
  write_raw(R"({"version": 2, "interface_zoom_factor": 1.5, "floating_panel_font_size": 20.0})");
  const std::optional<UiState> state = read_ui_state_file(file());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->version, 2u);
  // The version-2 values (1.5 zoom, 20.0 font) are read but not applied: startup_ui_sizes falls
  // back to {1, 1.0f, 14.0f}.
  EXPECT_EQ(startup_ui_sizes(state), (UiState{1, 1.0f, 14.0f}));
}

TEST_F(SettingsFolder, AFailedSaveLeavesTheOldFileWhole) {
  // A name just short of the file-system limit: the file exists, but no temporary name beside it can.
  const fs::path longest = folder() / std::string(250, 'u');
  fs::create_directories(folder());
  const std::string before = R"({"version": 1, "interface_zoom_factor": 1.5, "floating_panel_font_size": 20.0})";
  std::ofstream(longest, std::ios::binary) << before;
  ASSERT_EQ(read(longest), before);
  EXPECT_FALSE(write_ui_state_file(longest, UiState{1, 1.0f, 14.0f}));
  // The 250-character file must still hold exactly the bytes written before the failed save.
  EXPECT_EQ(read(longest), before);
}

TEST_F(SettingsFolder, AFailedRenameRemovesItsTemporaryFile) {
  // A folder where the file should be: the rename cannot replace it.
  fs::create_directories(file());
  EXPECT_FALSE(replace_file_text(file(), "{}"));
  // A count of 1 means only the directory standing at file() remains, so the temporary created for
  // the rename was deleted.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFolder, ReplacingKeepsThePermissionsOfTheOldFile) {
  ASSERT_TRUE(replace_file_text(file(), "old"));
  // Sets mode 0640 so that the next replace can be checked against a non-default mode.
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(replace_file_text(file(), "new"));
  EXPECT_EQ(read(file()), "new");
  // Masking with perms::all drops non-permission bits, so only the 0640 mode bits are compared.
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace quib
