/*
 * Tests the Save menu's actions on a QuibApp and a RecordingDialogs object. The dialogs object
 * returns a preset answer, or a preset unavailability message, and records the titles, proposed
 * names and start folders it is given. Each test sets up the app's source, grid and profile, calls
 * run_export or save_buttons, and then checks app.status, the recorded dialog data and the files
 * in a scratch folder. Together the tests cover which of the four buttons are enabled, the refusal
 * messages for formats a grid or profile cannot use, and how the file stem is proposed. They also
 * cover which folder later dialogs start in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quibcore/model/output_target.h"
#include "quibapp/shell/save_actions.h"
#include "image_test_fixtures.h"
#include "shell_test_support.h"

namespace quib {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order, so scratch exists before dir is set from its path.
struct SaveMenu : ::testing::Test {
  SaveMenu() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}), dir(scratch.path()) {}

  // A 1x1 source of four zero bytes counts as loaded; only the path varies, and it drives the
  // proposed file stem.
  void load(const fs::path& source = "/pictures/cat.png") {
    app.source_rgba = std::make_shared<const PixelBytes>(4, 0);
    app.source_size = ImageSize{1, 1};
    app.source_path = source;
  }

  // The tests read index 0 as ANSI, 1 as BIN, 2 as XBIN and 3 as PNG.
  std::vector<bool> enabled() const {
    std::vector<bool> out;
    for (const SaveButton& b : save_buttons(app)) out.push_back(b.enabled);
    return out;
  }

  test::ScratchDir scratch;
  QuibApp app;
  test::RecordingDialogs dialogs;
  fs::path dir;
};

TEST_F(SaveMenu, NothingIsEnabledWithoutASource) {
  // With no source, the export stops before any dialog opens, so no name is proposed.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  run_export(app, OutputFormat::Png, dialogs);
  EXPECT_EQ(app.status, "No ANSI data to save yet.");
  EXPECT_TRUE(dialogs.proposed_names.empty());
}

TEST_F(SaveMenu, WithoutAnyDialogTheStatusLineSaysWhy) {
  load();
  // The unavailability text becomes the status as is, and no dialog is shown, so the preset answer
  // is never used.
  dialogs.unavailable = "no dialogs here";
  dialogs.answer = dir / "art.ans";
  run_export(app, OutputFormat::Ansi, dialogs);
  EXPECT_EQ(app.status, "no dialogs here");
  EXPECT_TRUE(dialogs.titles.empty());
  EXPECT_FALSE(fs::exists(dir / "art.ans"));
}

TEST_F(SaveMenu, Mode4GridsSaveOnlyAsXbinOrPng) {
  load();
  // A Mode 4 grid disables both ANSI and BIN, and each refusal names the format the user tried.
  app.preview_grid.mode4 = true;
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
  run_export(app, OutputFormat::Ansi, dialogs);
  EXPECT_EQ(app.status, "Mode 4 uses a custom XBIN font. Save XBIN or PNG instead of ANSI.");
  run_export(app, OutputFormat::Bin, dialogs);
  EXPECT_EQ(app.status, "Mode 4 uses a custom XBIN font. BIN cannot store that font data.");
  dialogs.answer = dir / "art.xb";
  run_export(app, OutputFormat::Xbin, dialogs);
  EXPECT_EQ(app.status, "Saved XBIN with custom font: " + (dir / "art.xb").string());
}

TEST_F(SaveMenu, TheAnsi256ProfileRenamesAnsiAndRefusesBin) {
  load();
  // With the ANSI-256 profile, the first button's label changes and BIN is disabled.
  set_output_profile(app.settings, app.output_profile_index, PROFILE_ANSI_256);
  EXPECT_EQ(save_buttons(app)[0].label, "Save ANSI-256");
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true}));
  run_export(app, OutputFormat::Bin, dialogs);
  EXPECT_EQ(app.status, "BIN export only supports 16-color output. Use Save ANSI-256 or Save XBIN.");
  dialogs.answer = dir / "art.ans";
  run_export(app, OutputFormat::Ansi, dialogs);
  EXPECT_EQ(app.status, "Saved ANSI-256: " + (dir / "art.ans").string());
  dialogs.answer = dir / "art.xb";
  run_export(app, OutputFormat::Xbin, dialogs);
  // The XBIN status notes the palette reduction because the profile is ANSI-256.
  EXPECT_EQ(app.status, "Saved XBIN: " + (dir / "art.xb").string() + " (ANSI-256 reduced to a custom 16-color palette)");
}

TEST_F(SaveMenu, ProposesTheSourceStemForEachExport) {
  // Only the last extension is dropped, so photo.final.jpg proposes the stem photo.final for every
  // format.
  load("/pictures/photo.final.jpg");
  for (OutputFormat kind : {OutputFormat::Ansi, OutputFormat::Bin, OutputFormat::Xbin, OutputFormat::Png})
    run_export(app, kind, dialogs);
  EXPECT_EQ(dialogs.proposed_names,
            (std::vector<std::string>{"photo.final.ans", "photo.final.bin", "photo.final.xb", "photo.final.png"}));
  // No path, a root with no file name, and a name of raw non-ASCII bytes all fall back to output.
  EXPECT_EQ(default_export_stem(std::nullopt), "output");
  EXPECT_EQ(default_export_stem(fs::path("/")), "output");
  EXPECT_EQ(default_export_stem(fs::path(std::string("/x/\xff\xfe.png"))), "output");
}

// Until a save succeeds, the dialog starts in last_open_dir; after that it starts in
// last_save_dir, even if last_open_dir changes. Here the recorded start folders are /opened for
// the cancel, /opened for the PNG save, and dir for the BIN save.
TEST_F(SaveMenu, ASuccessfulSaveSetsTheFolderForEveryLaterDialog) {
  load();
  app.last_open_dir = fs::path("/opened");
  // A nullopt answer is a cancelled dialog.
  dialogs.answer = std::nullopt;
  run_export(app, OutputFormat::Png, dialogs);
  EXPECT_FALSE(app.last_save_dir) << "a cancelled save changes nothing";
  dialogs.answer = dir / "cat.png";
  run_export(app, OutputFormat::Png, dialogs);
  EXPECT_EQ(app.status, "Saved PNG: " + (dir / "cat.png").string());
  EXPECT_TRUE(fs::exists(dir / "cat.png"));
  app.last_open_dir = fs::path("/elsewhere");
  run_export(app, OutputFormat::Bin, dialogs);
  EXPECT_EQ(dialogs.start_dirs, (std::vector<std::optional<fs::path>>{fs::path("/opened"), fs::path("/opened"), dir}));
}

TEST_F(SaveMenu, TooWideFor16ColourAnsiReportsAndWritesNothing) {
  load();
  // This is a one-row grid of 81 default cells.
  app.preview_grid.width = 81;
  app.preview_grid.height = 1;
  app.preview_grid.cells.assign(81, PreviewCell{});
  dialogs.answer = dir / "wide.ans";
  run_export(app, OutputFormat::Ansi, dialogs);
  EXPECT_EQ(app.status.rfind("Failed to save ANSI: ", 0), 0u) << app.status;
  EXPECT_FALSE(fs::exists(dir / "wide.ans"));
  // The failed save writes no file and leaves last_save_dir unset.
  EXPECT_FALSE(app.last_save_dir);
}

// The image export goes by the file name; the other writers take any name.
TEST_F(SaveMenu, PngNeedsAFileNameThatSaysPng) {
  load();
  // An empty message marks a case that must save; otherwise the status must equal the message
  // exactly.
  const struct {
    OutputFormat format;
    std::string name;
    std::string message;  // "{}" stands for the path; empty when the save succeeds
  } cases[] = {
      {OutputFormat::Png, "art.jpg",
       "Failed to save PNG: The file extension .jpg was not recognized as an image format"},
      {OutputFormat::Png, "art",
       "Failed to save PNG: The image format could not be determined from the file name"},
      {OutputFormat::Png, "art.PNG", ""},
      {OutputFormat::Xbin, "art.jpg", ""},
      {OutputFormat::Ansi, "art", ""},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    // Removes the file an earlier case may have written, so the exists check only sees this save.
    fs::remove(path);
    dialogs.answer = path;
    run_export(app, c.format, dialogs);
    if (c.message.empty()) {
      EXPECT_TRUE(fs::exists(path)) << c.name << ": " << app.status;
      EXPECT_EQ(app.status.rfind("Saved ", 0), 0u) << app.status;
    } else {
      EXPECT_EQ(app.status, c.message);
      EXPECT_FALSE(fs::exists(path)) << c.name;
    }
  }
}

}  // namespace
}  // namespace quib
