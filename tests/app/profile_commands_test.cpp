/*
 * Tests the commands that save the conversion settings to a profile file and load them back. The
 * commands are driven through a dialogs object: its `answer` field is the path the user picks, and
 * its `unavailable` field makes both commands give up. The fixture builds a new app and a scratch
 * directory; `write` puts a file there, and `load` points the dialog at a path and runs the load
 * command. The tests check the status line each outcome leaves and that a loaded profile replaces
 * the settings. They also check that an image makes loading queue a render, and that bad files
 * change nothing but the status.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "image_test_fixtures.h"
#include "quibcore/model/output_target.h"
#include "quibapp/shell/profile_commands.h"
#include "shell_test_support.h"

namespace quib {
namespace {

namespace fs = std::filesystem;

struct ProfileCommands : ::testing::Test {
  // `dir` is read from `scratch` in the initializer, which works only because `scratch` is
  // declared before `dir` and so is built first.
  ProfileCommands() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}), dir(scratch.path()) {}

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    // Binary mode keeps the text byte for byte, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void load(const fs::path& path) {
    // The load command takes its path from the dialog answer, so the answer must be set before the
    // call.
    dialogs.answer = path;
    load_profile_command(app, dialogs);
  }

  test::ScratchDir scratch;
  QuibApp app;
  test::RecordingDialogs dialogs;
  fs::path dir;
};

TEST_F(ProfileCommands, WithoutAnyDialogBothCommandsSayWhy) {
  // With `unavailable` set, both commands stop with that message before asking anything: no dialog
  // titles are recorded and no file is written, even though an answer is ready.
  dialogs.unavailable = "no dialogs here";
  dialogs.answer = dir / "p.json";
  for (void (*command)(QuibApp&, FileDialogs&) : {&save_profile_command, &load_profile_command}) {
    app.status.clear();
    command(app, dialogs);
    EXPECT_EQ(app.status, "no dialogs here");
  }
  EXPECT_TRUE(dialogs.titles.empty());
  EXPECT_FALSE(fs::exists(dir / "p.json"));
}

TEST_F(ProfileCommands, ASavedProfileLoadsBackIntoAFreshState) {
  set_output_profile(app.settings, app.output_profile_index, PROFILE_ANSI_256);
  app.settings.columns = 123;
  app.settings.post_render.enabled = true;
  // The copy taken before saving is what the later load must restore exactly.
  const ConversionSettings saved = app.settings;
  dialogs.answer = dir / "mine.json";
  save_profile_command(app, dialogs);
  EXPECT_EQ(dialogs.proposed_names.back(), "quibsolvanta.profile.json");
  EXPECT_EQ(app.status, "Saved profile: " + (dir / "mine.json").string());
  EXPECT_EQ(app.last_save_dir, dir);

  // The reset and the custom font, font path and preset name give the load something to overwrite;
  // the checks below show it clears all three.
  app.reset_to_defaults();
  app.custom_font = std::make_shared<const FontBank>();
  app.custom_font_path = "/fonts/x.fnt";
  app.preset_name = "draft";
  load(dir / "mine.json");
  EXPECT_EQ(dialogs.extensions.back(), (std::vector<std::string>{"json", "profile"}));
  EXPECT_EQ(app.status, "Loaded profile: " + (dir / "mine.json").string());
  EXPECT_EQ(app.settings, saved);
  EXPECT_EQ(app.output_profile_index, PROFILE_ANSI_256);
  EXPECT_FALSE(app.custom_font);
  EXPECT_FALSE(app.custom_font_path);
  EXPECT_TRUE(app.preset_name.empty());
  EXPECT_EQ(app.last_open_dir, dir);
  // With no source image, loading queues no job, so the job counter stays at zero.
  EXPECT_EQ(app.next_job_id, 0u) << "no image, no job";
}

TEST_F(ProfileCommands, WithAnImageTheLoadedProfileIsRendered) {
  // A 1x1 image needs four RGBA bytes; their values do not matter here.
  app.source_rgba = std::make_shared<const PixelBytes>(4, 0);
  app.source_size = ImageSize{1, 1};
  // The file picks profile index 0 with an empty settings object; the app ends on the DOS ANSI
  // profile with ICE colour turned off.
  load(write("p.json", R"({"version": 1, "selected_profile": 0, "settings": {}})"));
  EXPECT_EQ(app.status, "Applying loaded profile: queued.");
  EXPECT_EQ(app.output_profile_index, PROFILE_DOS_ANSI);
  EXPECT_FALSE(app.settings.use_ice) << "the profile's colour mode is applied to the settings";
}

TEST_F(ProfileCommands, OutOfRangeProfilesAndMode4AreCorrected) {
  // Index 9 ends as the Avatar profile, and a file asking for index 0 with the XbinFont mode ends
  // as the XBIN profile.
  load(write("avatar.json", R"({"version": 1, "selected_profile": 9, "settings": {}})"));
  EXPECT_EQ(app.output_profile_index, PROFILE_AVATAR);
  load(write("mode4.json", R"({"version": 1, "selected_profile": 0, "settings": {"mode": "XbinFont"}})"));
  EXPECT_EQ(app.output_profile_index, PROFILE_XBIN);
}

TEST_F(ProfileCommands, BadFilesChangeNothingButTheStatusLine) {
  struct Case {
    fs::path path;
    std::string status_start;
  };
  // Each case gives a path and how its status must start: a missing file fails to read, a file
  // without selected_profile or with a repeated key fails to parse, and version 2 is refused. Only
  // the start is compared because the rest is the system's or the parser's own text.
  const Case cases[] = {
      {dir / "missing.json", "Failed to load profile: Failed to read " + (dir / "missing.json").string() + ": "},
      {write("nokey.json", R"({"version": 1, "settings": {}})"),
       "Failed to load profile: Failed to parse " + (dir / "nokey.json").string() + ": "},
      {write("twice.json", R"({"version": 1, "version": 1, "selected_profile": 1, "settings": {}})"),
       "Failed to load profile: Failed to parse "},
      {write("v2.json", R"({"version": 2, "selected_profile": 1, "settings": {}})"),
       "Failed to load profile: Unsupported profile version 2 in " + (dir / "v2.json").string()},
  };
  // A columns value that none of the files would set, so any partial apply of a bad file would
  // show.
  app.settings.columns = 77;
  for (const Case& c : cases) {
    load(c.path);
    // rfind with position 0 can only match at index 0, so this checks a prefix.
    EXPECT_EQ(app.status.rfind(c.status_start, 0), 0u) << app.status;
    EXPECT_EQ(app.settings.columns, 77u);
    EXPECT_FALSE(app.last_open_dir);
  }
  // Loading nokey.json once more to check that the full message names the missing key.
  load(dir / "nokey.json");
  EXPECT_NE(app.status.find("selected_profile"), std::string::npos) << "the message names the missing key";
}

TEST_F(ProfileCommands, ASaveThatCannotWriteSaysWhy) {
  // A plain file named blocker sits where a folder is needed, so writing p.json under it fails
  // with Not a directory.
  write("blocker", "a file where a folder is needed");
  dialogs.answer = dir / "blocker" / "p.json";
  save_profile_command(app, dialogs);
  EXPECT_EQ(app.status, "Failed to save profile: Failed to write " + (dir / "blocker" / "p.json").string() +
                            ": Not a directory");
  EXPECT_FALSE(app.last_save_dir);
  // A null answer is a cancelled dialog; the command then leaves the status as it was.
  dialogs.answer = std::nullopt;
  app.status = "kept";
  save_profile_command(app, dialogs);
  EXPECT_EQ(app.status, "kept") << "cancelling says nothing";
}

}  // namespace
}  // namespace quib
