/*
 * Runs the quibconvert command line in process through run_cli and compares the files it writes
 * byte for byte with gui_save_bytes. That helper rebuilds the expected file by calling the same
 * decode, pre-render, crop, convert and writer functions directly. Each test gets a fresh scratch
 * folder holding a 48x40 test picture. Further cases cover refusals, usage errors, untouched
 * existing files, output that does not depend on the job count, and the progress bar. The last
 * test spawns the built program to check its exit status and stdout.
 */
#include "quibcli/batch_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "quibapp/settings_files/profile_file.h"
#include "quibcore/convert/converter.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/output_target.h"
#include "quibcore/prerender/preprocess.h"
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"
#include "quibapp/export/xbin_writer.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/render_job/render_job.h"

namespace quib {
namespace {

using testing::Bytes;
using testing::run_cli;
using testing::ScratchDir;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the GUI would save for the image at `input`: its decoded pixels through the pre-render
// stages, cropped, converted and handed to the writer of the format.
Bytes gui_save_bytes(const std::filesystem::path& input, ConversionSettings settings,
                     std::size_t profile_index, OutputFormat format,
                     const std::optional<PixelRect>& selection = std::nullopt) {
  std::size_t index = PROFILE_ICE_ANSI;
  // current_profile(index) then supplies the profile whose color_mode picks the ANSI writer and
  // the XBIN palette mode.
  set_output_profile(settings, index, profile_index);
  const OutputProfile& profile = current_profile(index);
  const RgbaImage image = decode_image(input).value();
  PixelBytes pixels = preprocess_source_rgba(image.width, image.height, image.rgba, settings);
  std::uint64_t width = image.width;
  std::uint64_t height = image.height;
  if (selection) {
    // The selection is cut from the preprocessed pixels, and the grid is converted at the
    // selection's size.
    pixels = crop_rgba(pixels, width, *selection);
    // The right and bottom bounds are exclusive, so the selection 4,6,40,30 gives 36x24 pixels.
    width = selection->x1 - selection->x0;
    height = selection->y1 - selection->y0;
  }
  const PreviewGrid grid = render_preview_from_rgba(profile, settings, width, height, pixels, nullptr);
  switch (format) {
    case OutputFormat::Ansi:
      // 256-colour profiles have their own ANSI writer; the 16-colour writer returns a Result,
      // which value() unwraps.
      return profile.color_mode == COLOR_MODE_ANSI_256 ? ansi256_file_bytes(grid)
                                                       : ansi16_file_bytes(grid).value();
    case OutputFormat::Bin: return bin_file_bytes(grid);
    case OutputFormat::Xbin: return xbin_file_bytes(grid, profile.color_mode).value().bytes;
    case OutputFormat::Png: return encode_png(preview_to_color_image(grid)).value();
  }
  return {};
}

class QuibconvertRun : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Members are initialised in declaration order, so dir exists before picture is written into it.
  std::filesystem::path picture = testing::write_png(dir / "picture.png", testing::test_picture(48, 40));
  std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(QuibconvertRun, WritesWhatTheGuisSaveWouldWrite) {
  struct Case {
    std::vector<std::string> options;
    const char* output;
    std::size_t profile_index;
    OutputFormat format;
    std::uint64_t columns;
    const char* message;
  };
  // -t picks the profile, -c the columns and -f forces a format. Otherwise the output's extension
  // decides, regardless of case as "c.ANS" shows. "e.xbin" from a 256-colour profile reports the
  // reduced palette. With no options, ICE ANSI at 80 columns is used.
  const std::vector<Case> cases = {
      {{}, "a.ans", PROFILE_ICE_ANSI, OutputFormat::Ansi, 80, "Saved ANSI: "},
      {{"-t", "dos_ansi", "-c", "24"}, "b.ans", PROFILE_DOS_ANSI, OutputFormat::Ansi, 24, "Saved ANSI: "},
      {{"-t", "ansi_256", "-c", "120"},
       "c.ANS",
       PROFILE_ANSI_256,
       OutputFormat::Ansi,
       120,
       "Saved ANSI-256: "},
      {{"-t", "bin", "-c", "16"}, "d.bin", PROFILE_BIN, OutputFormat::Bin, 16, "Saved BIN: "},
      {{"-t", "ansi_256", "-c", "16"},
       "e.xbin",
       PROFILE_ANSI_256,
       OutputFormat::Xbin,
       16,
       "(ANSI-256 reduced to a custom 16-color palette)"},
      {{"-c", "12", "-f", "png"}, "f.out", PROFILE_ICE_ANSI, OutputFormat::Png, 12, "Saved PNG: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {picture.string(), "-o", at(c.output)});
    const testing::CliRun run = run_cli(args);
    ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << c.output << ": " << run.err;
    EXPECT_TRUE(contains(run.out, c.message)) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // The expected bytes start from the default settings with only the column count changed;
    // gui_save_bytes then applies the case's profile.
    ConversionSettings settings = settings_for_profile();
    settings.columns = c.columns;
    EXPECT_EQ(testing::read_file(dir / c.output),
              gui_save_bytes(picture, settings, c.profile_index, c.format))
        << c.output;
  }
}

TEST_F(QuibconvertRun, SelectionProfileAndRowsShapeTheConversion) {
  AppProfile profile;
  profile.selected_profile = PROFILE_XBIN;
  profile.settings.columns = 30;
  profile.settings.pre_render_effects.box_blur = 0.5f;
  profile.settings.geometric_scan.scan_resolution = ScanResolution::AdaptiveMixed;
  // Saves the profile file that -p loads. Its blur and scan settings also shape the expected
  // bytes, so they must be read back along with the profile choice.
  ASSERT_TRUE(run_save_profile(dir / "p.json", profile.settings, profile.selected_profile).has_value());

  // -r fixes the row count, which the expected settings mirror with rows 7 and auto_rows off;
  // --selection takes x0,y0,x1,y1.
  const testing::CliRun run = run_cli(
      {"-p", at("p.json"), "-r", "7", "--selection", "4,6,40,30", picture.string(), "-o", at("sel.xb")});
  ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
  ConversionSettings expected = profile.settings;
  expected.rows = 7;
  expected.auto_rows = false;
  EXPECT_EQ(testing::read_file(dir / "sel.xb"),
            gui_save_bytes(picture, expected, PROFILE_XBIN, OutputFormat::Xbin, PixelRect{4, 6, 40, 30}));
}

TEST_F(QuibconvertRun, OneBadInputFailsAloneAndTheOthersAreWritten) {
  std::filesystem::create_directory(dir / "out");
  testing::write_png(dir / "second.png", testing::test_picture(20, 60));
  testing::write_file(dir / "corrupt.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
  testing::write_file(dir / "scan.tiff", Bytes{'I', 'I', 42, 0});

  // Five inputs run under -q with two jobs: a truncated PNG, a TIFF header, a missing file and two
  // good pictures. Only the good ones are written, named after their stems with .ans.
  const testing::CliRun run = run_cli({"-q", "-j", "2", picture.string(), at("corrupt.png"), at("scan.tiff"),
                                       at("missing.gif"), at("second.png"), "-o", at("out")});
  EXPECT_EQ(run.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(run.err, "quibconvert: " + at("corrupt.png") + ": Failed to open image: ")) << run.err;
  EXPECT_TRUE(contains(run.err, "Loaded: unsupported image type for scan.tiff")) << run.err;
  EXPECT_TRUE(contains(run.err, at("missing.gif") + ": Failed to open image: ")) << run.err;
  EXPECT_TRUE(contains(run.out, "Saved ANSI: " + at("out/picture.ans"))) << run.out;
  EXPECT_TRUE(contains(run.out, "Saved ANSI: " + at("out/second.ans"))) << run.out;

  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  // The sorted listing must hold exactly the two outputs, so a failed input leaves nothing behind
  // in the folder.
  EXPECT_EQ(written, (std::vector<std::string>{"picture.ans", "second.ans"}))
      << "no partial or temporary files";
  EXPECT_EQ(testing::read_file(dir / "out/second.ans"),
            gui_save_bytes(dir / "second.png", settings_for_profile(), PROFILE_ICE_ANSI, OutputFormat::Ansi));
}

TEST_F(QuibconvertRun, SaveMenuRefusalsWriteNothingAndKeepOldFiles) {
  testing::write_file(dir / "old.ans", "earlier art");
  struct Case {
    std::vector<std::string> options;
    const char* output;
    const char* message;
  };
  // 81 columns exceeds the ANSI limit of 80, a 256-colour profile cannot be saved as BIN, and x1
  // 49 lies past the 48-pixel width. Each refusal must fail the run, leave old.ans as it was and
  // create no new file.
  const std::vector<Case> cases = {
      {{"-c", "81"}, "old.ans", "Failed to save ANSI: ANSI save is intended for 80 columns or less"},
      {{"-t", "ansi_256", "-f", "bin"},
       "new.bin",
       "BIN export only supports 16-color output. Use Save ANSI-256 or Save XBIN."},
      {{"--selection", "0,0,49,10"}, "new.ans", "Selection 0,0,49,10 lies outside the 48x40 image"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {picture.string(), "-o", at(c.output)});
    const testing::CliRun run = run_cli(args);
    EXPECT_EQ(run.status, EXIT_SOME_FAILED) << c.message;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  EXPECT_EQ(testing::read_file(dir / "old.ans"),
            testing::Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'a', 'r', 't'}));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.ans"));
}

TEST_F(QuibconvertRun, OutputsNeverReplaceInputsOrEachOther) {
  const Bytes original = testing::read_file(picture);
  // Without -o the output goes beside the input with the format's extension. For -f png that is
  // the input itself, so it is refused and the picture keeps its bytes.
  const testing::CliRun onto_input = run_cli({"-f", "png", picture.string()});
  EXPECT_EQ(onto_input.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(onto_input.err, "Failed to save PNG: " + at("picture.png") + " is the input image of"))
      << onto_input.err;
  EXPECT_EQ(testing::read_file(picture), original);

  std::filesystem::create_directories(dir / "x");
  std::filesystem::create_directories(dir / "out");
  testing::write_png(dir / "x/picture.png", testing::test_picture(10, 10));
  // Both inputs have the stem "picture" and would land on out/picture.ans; the first input keeps
  // that file and the second is refused.
  const testing::CliRun same_stem = run_cli({picture.string(), at("x/picture.png"), "-o", at("out")});
  EXPECT_EQ(same_stem.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(same_stem.err, "is already the output of " + picture.string())) << same_stem.err;
  EXPECT_EQ(testing::read_file(dir / "out/picture.ans"),
            gui_save_bytes(picture, settings_for_profile(), PROFILE_ICE_ANSI, OutputFormat::Ansi));
}

TEST_F(QuibconvertRun, DefaultOutputSitsBesideTheInputInTheProfilesFormat) {
  // -m 4 enables Mode 4, whose default output is XBIN, written beside the input.
  const testing::CliRun run = run_cli({"-m", "4", picture.string()});
  ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "picture.xb")) << "Mode 4 saves XBIN";
}

TEST_F(QuibconvertRun, ResultsDoNotDependOnHowManyFilesRunAtOnce) {
  testing::write_png(dir / "two.png", testing::test_picture(33, 71));
  testing::write_png(dir / "three.png", testing::test_picture(90, 20));
  std::vector<std::vector<Bytes>> outputs;
  // The same three inputs are converted with one job and with three, each run into its own folder;
  // the outputs must match byte for byte.
  for (const char* jobs : {"1", "3"}) {
    const std::filesystem::path out = dir / (std::string("jobs") + jobs);
    std::filesystem::create_directory(out);
    const testing::CliRun run = run_cli(
        {"-j", jobs, "-f", "xb", picture.string(), at("two.png"), at("three.png"), "-o", out.string()});
    ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
    outputs.push_back({testing::read_file(out / "picture.xb"), testing::read_file(out / "two.xb"),
                       testing::read_file(out / "three.xb")});
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(QuibconvertRun, SaveProfileWritesTheEffectiveSettings) {
  // With no inputs, --save-profile just writes the effective settings: the DOS ANSI profile, 99
  // columns and 12 fixed rows.
  const testing::CliRun run =
      run_cli({"--save-profile", at("eff.json"), "-t", "dos_ansi", "-c", "99", "-r", "12"});
  ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
  EXPECT_EQ(run.out, "Saved profile: " + at("eff.json") + "\n");
  const auto loaded = read_profile_file(dir / "eff.json");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded.value().selected_profile, PROFILE_DOS_ANSI);
  ConversionSettings expected = settings_for_profile();
  std::size_t index = PROFILE_ICE_ANSI;
  // The expected settings apply the DOS ANSI profile to the defaults, then the column and row
  // options, with rows 12 also turning auto_rows off.
  set_output_profile(expected, index, PROFILE_DOS_ANSI);
  expected.columns = 99;
  expected.rows = 12;
  expected.auto_rows = false;
  EXPECT_EQ(loaded.value().settings, expected);

  // A folder that does not exist makes the profile write fail.
  const testing::CliRun unwritable = run_cli({"--save-profile", at("none/eff.json")});
  EXPECT_EQ(unwritable.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(unwritable.err, "Failed to save profile: Failed to write ")) << unwritable.err;
}

TEST_F(QuibconvertRun, BadProfileOrFontFailsTheRunBeforeAnyOutput) {
  // Version 3 is rejected when the profile loads, and a PNG given to --font is not a usable font.
  // Both fail before any input is converted, so neither output appears.
  testing::write_file(dir / "bad.json", "{\"version\": 3, \"selected_profile\": 1, \"settings\": {}}");
  const testing::CliRun profile = run_cli({"-p", at("bad.json"), picture.string(), "-o", at("p.ans")});
  EXPECT_EQ(profile.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(profile.err, "Failed to load profile: Unsupported profile version 3 in "))
      << profile.err;
  const testing::CliRun font = run_cli({"--font", at("picture.png"), picture.string(), "-o", at("f.ans")});
  EXPECT_EQ(font.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(font.err, "Failed to load Mode 4 font: ")) << font.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "p.ans"));
  EXPECT_FALSE(std::filesystem::exists(dir / "f.ans"));
}

TEST_F(QuibconvertRun, UsageErrorsThatLookAtTheOutput) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Several inputs need -o to be an existing folder, and an unknown extension such as .txt gives
  // no format. These are usage errors, and the absent one.ans shows nothing was written.
  const std::vector<Case> cases = {
      {{}, "no input image given"},
      {{"-q"}, "no input image given"},
      {{picture.string(), picture.string(), "-o", at("one.ans")}, "--output must be an existing folder"},
      {{picture.string(), "-o", at("art.txt")}, "cannot tell the output format from"},
  };
  for (const Case& c : cases) {
    const testing::CliRun run = run_cli(c.args);
    EXPECT_EQ(run.status, EXIT_USAGE) << c.message;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "one.ans"));
  const testing::CliRun help = run_cli({"--help", "--bogus-is-not-reached"});
  EXPECT_EQ(help.status, EXIT_USAGE) << "options are all read before any is acted on";
  const testing::CliRun version = run_cli({"--version"});
  EXPECT_EQ(version.status, EXIT_ALL_WRITTEN);
  EXPECT_EQ(version.out.rfind("quibconvert ", 0), 0u);
}

TEST_F(QuibconvertRun, ProgressBarOnATerminalForSeveralInputsOnly) {
  const auto run_on_terminal = [&](std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    // Runs in process with both streams captured and true as the third member of the stream
    // bundle.
    EXPECT_EQ(run_quibconvert(args, {out, err, true}), EXIT_ALL_WRITTEN) << err.str();
    return err.str();
  };
  std::filesystem::create_directory(dir / "out");
  testing::write_png(dir / "other.png", testing::test_picture(16, 16));
  const std::string two = run_on_terminal({picture.string(), at("other.png"), "-f", "png", "-o", at("out")});
  // With two inputs the bar counts from 0/2 to 2/2 and ends with a carriage return and the
  // erase-line escape. With -q or a single input, nothing is printed on err.
  EXPECT_TRUE(contains(two, "] 0/2")) << two;
  EXPECT_TRUE(contains(two, "] 2/2")) << two;
  EXPECT_TRUE(two.ends_with("\r\033[K")) << "the bar is cleared at the end";
  EXPECT_EQ(run_on_terminal({"-q", picture.string(), at("other.png"), "-o", at("out")}), "");
  EXPECT_EQ(run_on_terminal({picture.string(), "-o", at("out")}), "");
}

// The program itself: its exit status and what it prints on stdout (the messages on stderr are
// the in-process runs' business).
TEST_F(QuibconvertRun, TheProgramsExitStatus) {
  // Spawns the built binary without a shell. It returns 0 after a write, with the saved line on
  // stdout; 1 when its only input is missing, with stdout empty; and 2 when --columns gets a
  // non-number.
  EXPECT_EQ(
      testing::run_program({QUIBCONVERT_PATH, picture.string(), "-o", at("ok.ans")}, dir / "stdout.txt"), 0);
  EXPECT_EQ(testing::text_of(dir / "stdout.txt"), "Saved ANSI: " + at("ok.ans") + "\n");
  EXPECT_EQ(testing::run_program({QUIBCONVERT_PATH, at("nope.png"), "-o", at("no.ans")}, dir / "stdout.txt"),
            1);
  EXPECT_EQ(testing::text_of(dir / "stdout.txt"), "");
  EXPECT_EQ(testing::run_program({QUIBCONVERT_PATH, "--columns", "x", picture.string()}), 2);
}

}  // namespace
}  // namespace quib
