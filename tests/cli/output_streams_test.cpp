// Where quibconvert's results go besides files: the art file on standard output ("-o -"), the
// drawing in the terminal (--print), and the SAUCE record appended for art packs, read back by
// ansilove as an independent reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "quibcli/sauce_record.h"

namespace quib {
namespace {

using testing::Bytes;
using testing::run_cli;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh scratch folder with two test pictures of different sizes. The environment
// fixes the presets folder, 16-colour terminal output and the date later expected in SAUCE
// records, so runs repeat byte for byte.
class OutputStreams : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  std::filesystem::path picture = testing::write_png(dir / "picture.png", testing::test_picture(48, 40));
  std::filesystem::path other = testing::write_png(dir / "other.png", testing::test_picture(30, 52));
  CliEnvironment environment{dir / "presets", TerminalColors::Ansi16, "20261217"};
  std::string at(const std::string& name) const { return (dir / name).string(); }
  // Runs use this fixture's environment. A test that needs another colour depth copies it and
  // calls run_cli directly, as the true-colour case does.
  testing::CliRun run(const std::vector<std::string>& args) const { return run_cli(args, environment); }
};

TEST_F(OutputStreams, StandardOutputCarriesExactlyTheFileAndMessagesGoToStandardError) {
  // For each format the file saved by name is the reference. Piping with -f and the same short
  // name must put identical bytes on standard output, while the save message, naming "(standard
  // output)", goes to standard error.
  for (const char* format : {"ans", "xb", "bin", "png"}) {
    const std::string file = at(std::string("art.") + format);
    const testing::CliRun to_file = run({"-c", "20", picture.string(), "-o", file});
    ASSERT_EQ(to_file.status, EXIT_ALL_WRITTEN) << to_file.err;
    const testing::CliRun piped = run({"-c", "20", "-f", format, picture.string(), "-o", "-"});
    ASSERT_EQ(piped.status, EXIT_ALL_WRITTEN) << piped.err;
    const Bytes expected = testing::read_file(file);
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), expected) << format;
    EXPECT_TRUE(contains(piped.err, "(standard output)")) << piped.err;
  }
  // Without --format the profile's own file family decides, as for a folder.
  const testing::CliRun xbin = run({"-t", "xbin", "-c", "10", picture.string(), "-o", "-"});
  // The first four bytes are enough to tell the XBIN header apart from the other formats' output.
  EXPECT_EQ(xbin.out.substr(0, 4), "XBIN");
  EXPECT_TRUE(contains(xbin.err, "Saved XBIN: (standard output)")) << xbin.err;
}

TEST_F(OutputStreams, PrintDrawsEachInputInInputOrderAtAnyJobCount) {
  const testing::CliRun single = run({"-c", "16", "--print", picture.string()});
  ASSERT_EQ(single.status, EXIT_ALL_WRITTEN) << single.err;
  // 48 x 40 pixels at 16 columns: 7 rows, each ending in a reset and a line feed.
  EXPECT_EQ(std::count(single.out.begin(), single.out.end(), '\n'), 7);
  EXPECT_TRUE(contains(single.out, "\x1b[0m\n"));
  EXPECT_FALSE(std::filesystem::exists(dir / "picture.ans")) << "--print alone writes no file";
  EXPECT_TRUE(single.err.empty()) << single.err;

  const testing::CliRun both = run({"-c", "16", "--print", picture.string(), "-o", at("both.ans")});
  ASSERT_EQ(both.status, EXIT_ALL_WRITTEN) << both.err;
  // With -o as well, standard output holds the same drawing followed by the save message. With -o
  // - that message went to standard error instead.
  EXPECT_EQ(both.out, single.out + "Saved ANSI: " + at("both.ans") + "\n");

  CliEnvironment truecolor = environment;
  truecolor.terminal_colors = TerminalColors::TrueColor;
  // A true-colour terminal gets 24-bit foreground sequences of the form 38;2;R;G;B.
  EXPECT_TRUE(contains(run_cli({"-c", "16", "--print", picture.string()}, truecolor).out, "38;2;"));

  std::string first;
  // Each input appears under a "==> name <==" header in input order. The two-job output must equal
  // the one-job output exactly, so neither the order nor the text may change with the job count.
  for (const char* jobs : {"1", "2"}) {
    const testing::CliRun several = run({"-c", "16", "-j", jobs, "--print", picture.string(), other.string()});
    ASSERT_EQ(several.status, EXIT_ALL_WRITTEN) << several.err;
    const std::size_t a = several.out.find("==> " + picture.string() + " <==\n");
    const std::size_t b = several.out.find("==> " + other.string() + " <==\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    // The first pass keeps its output as the reference; the second compares against it.
    if (first.empty()) first = several.out;
    EXPECT_EQ(several.out, first) << "jobs " << jobs;
  }
}

TEST_F(OutputStreams, ConflictingOutputsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // The long title is one character past the 35-character SAUCE title field, and the long author
  // one past its 20. The remaining cases need text that code page 437 either cannot hold or holds
  // only as a control-range byte.
  const std::vector<Case> cases = {
      {{picture.string(), other.string(), "-o", "-"}, "--output - takes one input"},
      {{picture.string(), "--print", "-o", "-"}, "--print and --output -"},
      {{picture.string(), "--title", "x"}, "add --sauce"},
      {{picture.string(), "--print", "--sauce"}, "--sauce needs a file"},
      {{picture.string(), "--sauce", "-o", at("x.png")}, "not PNG"},
      {{picture.string(), "-m", "4", "--print"}, "Mode 4"},
      {{picture.string(), "--sauce", "--title", std::string(36, 'T')}, "36 characters long; the SAUCE field holds at most 35"},
      {{picture.string(), "--sauce", "--author", std::string(21, 'a')}, "at most 20"},
      {{picture.string(), "--sauce", "--group", "\xE2\x82\xAC"}, "code page 437"},
      // The glyphs of the control range are ESC and friends in the file: a terminal showing the
      // art would act on them.
      {{picture.string(), "--sauce", "--title", "\xE2\x86\x90[2J"}, "without control characters"},
      {{picture.string(), "--sauce", "--author", "\xE2\x8C\x82"}, "without control characters"},
  };
  // Each case must end with the usage status, an error containing the given text, and nothing on
  // standard output.
  for (const Case& c : cases) {
    const testing::CliRun result = run(c.args);
    EXPECT_EQ(result.status, EXIT_USAGE) << c.said;
    EXPECT_TRUE(contains(result.err, c.said)) << result.err;
    EXPECT_TRUE(result.out.empty()) << c.said;
  }
  // None of the refused runs may leave the default output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "picture.ans"));
}

// The fields ansilove -s prints for a file, by name.
std::map<std::string, std::string> sauce_as_ansilove_reads_it(const std::filesystem::path& file,
                                                              const testing::ScratchDir& dir) {
  // ansilove's output goes to sauce.txt and is read as "Name: value" lines. Lines without ": " are
  // skipped, and trailing blanks from padded fields are dropped. A later line with the same name
  // overwrites an earlier one.
  const int status = testing::run_program({"/usr/bin/ansilove", "-s", file.string()}, dir / "sauce.txt");
  EXPECT_EQ(status, 0);
  std::map<std::string, std::string> fields;
  std::ifstream in(dir / "sauce.txt");
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 2);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

std::uint32_t u32_at(const Bytes& bytes, std::size_t offset) {
  // Reads a little-endian 32-bit value. Only the top byte is cast first: the other bytes promote
  // to int and fit after shifting by at most 16, while a byte shifted by 24 could exceed int.
  // Bytes 10 00 00 00 give 10.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

TEST_F(OutputStreams, SauceDescribesEachFormatAsAnsiloveReadsIt) {
  struct Case {
    std::vector<std::string> options;
    const char* output;
    std::map<std::string, std::string> fields;
  };
  // 48 x 40 pixels at 20 columns: 8 rows.
  const std::vector<Case> cases = {
      {{}, "ice.ans", {{"Datatype", "1"}, {"Filetype", "1"}, {"Flags", "0b00000011"}, {"Tinfo1", "20"}, {"Tinfo2", "8"}, {"Tinfos", "IBM VGA"}}},
      {{"-t", "dos_ansi"}, "dos.ans", {{"Datatype", "1"}, {"Filetype", "1"}, {"Flags", "0b00000010"}, {"Tinfo1", "20"}}},
      {{"-t", "ansi_256"}, "wide.ans", {{"Datatype", "1"}, {"Filetype", "1"}, {"Flags", "0b00000010"}, {"Tinfo1", "20"}}},
      {{"-t", "bin"}, "art.bin", {{"Datatype", "5"}, {"Filetype", "10"}, {"Flags", "0b00000011"}, {"Tinfos", "IBM VGA"}}},
      {{"-t", "xbin"}, "art.xb", {{"Datatype", "6"}, {"Filetype", "0"}, {"Tinfo1", "20"}, {"Tinfo2", "8"}}},
  };
  // For each target, one run saves the plain file. A second run adds --sauce with title, author
  // and group and saves the sauced file, and the two files are compared.
  for (const Case& c : cases) {
    const std::string plain = at(std::string("plain-") + c.output);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-c", "20", picture.string()});
    std::vector<std::string> sauced = args;
    args.insert(args.end(), {"-o", plain});
    sauced.insert(sauced.end(), {"-o", at(c.output), "--sauce", "--title", "Caf\xC3\xA9 at night", "--author",
                                 "quib", "--group", "Test Group"});
    ASSERT_EQ(run(args).status, EXIT_ALL_WRITTEN);
    const testing::CliRun result = run(sauced);
    ASSERT_EQ(result.status, EXIT_ALL_WRITTEN) << result.err;

    const Bytes without = testing::read_file(plain);
    const Bytes with = testing::read_file(dir / c.output);
    // The sauced file is the plain one plus a single separator byte (checked as 0x1A below) and
    // the fixed-size record.
    ASSERT_EQ(with.size(), without.size() + 1 + SAUCE_RECORD_SIZE) << c.output;
    EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin())) << "the file's own bytes stay as they are";
    EXPECT_EQ(with[without.size()], 0x1A);
    // The record starts right after the separator byte, and the offsets below are relative to it.
    // For example, the title field spans record+7 to record+42, which is 35 bytes.
    const std::size_t record = without.size() + 1;
    EXPECT_EQ(u32_at(with, record + 90), without.size()) << "FileSize";
    EXPECT_EQ(with[record + 104], 0) << "no comment block";
    // ansilove shows no flags for XBIN, whose header has its own; SAUCE leaves them 0 there.
    if (std::string(c.output) == "art.xb") {
      EXPECT_EQ(with[record + 105], 0);
    }
    // The title in code page 437: e-acute is 0x82; the field is padded with blanks.
    EXPECT_EQ(std::string(with.begin() + record + 7, with.begin() + record + 42),
              "Caf\x82 at night" + std::string(22, ' '));

    // Adds the fields common to every case to each target's own fields: the record id, the author
    // and group as given, and the date fixed by the fixture's environment.
    std::map<std::string, std::string> expected = c.fields;
    expected["Id"] = "SAUCE v00";
    expected["Author"] = "quib";
    expected["Group"] = "Test Group";
    expected["Date"] = "20261217";
    const auto read = sauce_as_ansilove_reads_it(dir / c.output, dir);
    // A field ansilove does not print reads as "(none)". A missing field then fails with a visible
    // value instead of throwing from at().
    for (const auto& [name, value] : expected) EXPECT_EQ(read.count(name) ? read.at(name) : "(none)", value) << c.output << " " << name;
  }
}

TEST_F(OutputStreams, SauceRefusesAnOddBinWidthAndLeavesTheFileAlone) {
  // An odd width of 21 columns with --sauce under the bin target fails as a save failure
  // (EXIT_SOME_FAILED), not as a usage error, and no file is written.
  const testing::CliRun odd = run({"-t", "bin", "-c", "21", "--sauce", picture.string(), "-o", at("odd.bin")});
  EXPECT_EQ(odd.status, EXIT_SOME_FAILED);
  EXPECT_TRUE(contains(odd.err, "Failed to save BIN: ")) << odd.err;
  EXPECT_TRUE(contains(odd.err, "21 columns")) << odd.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "odd.bin"));
}

// Standard output that takes nothing, as a full disk or a closed pipe behind it.
class RefusingBuffer : public std::streambuf {
 protected:
  // Every write fails: overflow returns EOF and xsputn accepts zero characters, so the ostream
  // sets badbit on its first output.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(OutputStreams, AnythingLostOnStandardOutputFailsTheRun) {
  // These runs reach standard output in different ways: the art file, the drawing, only a save
  // message, a list, and the help text. Each must fail with EXIT_SOME_FAILED and the same message
  // on standard error.
  const std::vector<std::vector<std::string>> runs = {
      {"-c", "20", picture.string(), "-o", "-"},
      {"-c", "16", "--print", picture.string()},
      {"-c", "16", picture.string(), "-o", at("saved.ans")},  // only the save message goes there
      {"--list", "styles"},
      {"--help"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.back());
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(run_quibconvert(args, {out, err, false}, environment), EXIT_SOME_FAILED);
    EXPECT_TRUE(contains(err.str(), "quibconvert: cannot write to standard output\n")) << err.str();
  }
  // A usage error keeps its own status.
  RefusingBuffer refusing;
  std::ostream out(&refusing);
  std::ostringstream err;
  // This conflict is reported as EXIT_USAGE, not as the failed write.
  EXPECT_EQ(run_quibconvert(std::vector<std::string>{"--print", picture.string(), "-o", "-"}, {out, err, false},
                            environment),
            EXIT_USAGE);
}

TEST(SauceDate, SourceDateEpochFixesTheDay) {
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(sauce_date(0), "20231114");
  ::unsetenv("SOURCE_DATE_EPOCH");
  // Without the variable, the date follows the given time. Only its shape is checked: eight
  // characters starting with "20".
  const std::string today = sauce_date(std::time(nullptr));
  EXPECT_EQ(today.size(), 8u);
  EXPECT_EQ(today.substr(0, 2), "20");
}

}  // namespace
}  // namespace quib
