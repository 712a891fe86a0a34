/*
 * Table-driven tests of parse_cli_arguments. Each good case pairs an argument list with a
 * predicate over the parsed CliOptions that checks only the field under test. Each bad case pairs
 * arguments with a fragment that the error text must contain. Bad cases also go end to end through
 * run_cli: the run must exit with EXIT_USAGE, print that same fragment on the error stream and
 * write nothing to the output stream. Values are tried in separate, attached (-fbin, -m3) and
 * --name=value forms.
 */
#include "quibcli/cli_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

// One accepted command line. The args hold only the arguments after the program name, as run_cli
// passes them to run_quibconvert.
struct GoodCase {
  std::vector<std::string> args;
  // Checks just the fields the case is about, so one case never depends on the defaults of the
  // others.
  std::function<bool(const CliOptions&)> holds;
  // Label streamed with each failure so the failing case can be found in the table.
  const char* what;
};

// Also covers repeats (the later -c 20 wins over -c 10), options between inputs, and
// --save-profile with no input at all, which still parses and leaves inputs empty.
TEST(CliOptions, EveryOptionInItsShortLongAndAttachedForms) {
  const std::vector<GoodCase> cases = {
      {{"-o", "out.ans", "a.png"}, [](const CliOptions& o) { return o.output == "out.ans"; }, "-o"},
      {{"--output=dir/x.xb", "a.png"},
       [](const CliOptions& o) { return o.output == "dir/x.xb"; },
       "--output="},
      {{"-f", "xb", "a.png"}, [](const CliOptions& o) { return o.format == OutputFormat::Xbin; }, "-f xb"},
      {{"--format", "png", "a.png"},
       [](const CliOptions& o) { return o.format == OutputFormat::Png; },
       "--format"},
      {{"-fbin", "a.png"}, [](const CliOptions& o) { return o.format == OutputFormat::Bin; }, "-fbin"},
      {{"-f", "ans", "a.png"}, [](const CliOptions& o) { return o.format == OutputFormat::Ansi; }, "-f ans"},
      {{"-p", "my profile.json", "a.png"},
       [](const CliOptions& o) { return o.profile == "my profile.json"; },
       "-p"},
      {{"-t", "dos_ansi", "a.png"}, [](const CliOptions& o) { return o.target == PROFILE_DOS_ANSI; }, "-t"},
      {{"--target=avatar", "a.png"},
       [](const CliOptions& o) { return o.target == PROFILE_AVATAR; },
       "--target="},
      {{"--target", "ansi_256", "a.png"},
       [](const CliOptions& o) { return o.target == PROFILE_ANSI_256; },
       "256"},
      {{"-m", "1", "a.png"},
       [](const CliOptions& o) { return o.mode == ConversionMode::GeometricScan; },
       "-m 1"},
      {{"--mode=4", "a.png"},
       [](const CliOptions& o) { return o.mode == ConversionMode::XbinFont; },
       "--mode=4"},
      {{"-m3", "a.png"}, [](const CliOptions& o) { return o.mode == ConversionMode::ReservedMode3; }, "-m3"},
      {{"-c", "1", "a.png"}, [](const CliOptions& o) { return o.columns == 1u; }, "-c 1"},
      {{"--columns", "500", "a.png"}, [](const CliOptions& o) { return o.columns == 500u; }, "--columns 500"},
      {{"-r", "42", "a.png"}, [](const CliOptions& o) { return o.rows == 42u; }, "-r"},
      {{"--font", "f.adf", "a.png"}, [](const CliOptions& o) { return o.font == "f.adf"; }, "--font"},
      {{"--selection", "1,2,30,40", "a.png"},
       [](const CliOptions& o) {
         // The four numbers are kept in the order written, X0,Y0,X1,Y1.
         return o.selection == PixelRect{1, 2, 30, 40};
       },
       "--selection"},
      {{"--save-profile", "p.json"},
       [](const CliOptions& o) { return o.save_profile == "p.json" && o.inputs.empty(); },
       "--save-profile"},
      {{"-j", "3", "a.png"}, [](const CliOptions& o) { return o.jobs == 3u; }, "-j"},
      {{"--jobs=1", "a.png"}, [](const CliOptions& o) { return o.jobs == 1u; }, "--jobs="},
      {{"-q", "a.png"}, [](const CliOptions& o) { return o.quiet; }, "-q"},
      {{"--quiet", "a.png"}, [](const CliOptions& o) { return o.quiet; }, "--quiet"},
      {{"-h"}, [](const CliOptions& o) { return o.help; }, "-h"},
      {{"--help"}, [](const CliOptions& o) { return o.help; }, "--help"},
      {{"--version"}, [](const CliOptions& o) { return o.version; }, "--version"},
      {{"-c", "10", "-c", "20", "a.png"},
       [](const CliOptions& o) { return o.columns == 20u; },
       "last one counts"},
      {{"a.png", "-", "--", "-c", "b.png"},
       [](const CliOptions& o) {
         // A lone "-" is kept as an input, and after "--" even "-c" is taken as a file name, so
         // columns stays unset.
         return o.inputs == std::vector<std::filesystem::path>{"a.png", "-", "-c", "b.png"} && !o.columns;
       },
       "inputs, a lone dash and everything after --"},
      {{"a.png", "-o", "x.ans", "b.png"},
       [](const CliOptions& o) { return o.inputs.size() == 2 && o.output == "x.ans"; },
       "options between inputs"},
  };
  for (const GoodCase& c : cases) {
    const auto parsed = parse_cli_arguments(c.args);
    // ASSERT stops the whole test at the first case that fails to parse, and the parser's own
    // error is shown with the label.
    ASSERT_TRUE(parsed.has_value()) << c.what << ": " << parsed.error();
    EXPECT_TRUE(c.holds(parsed.value())) << c.what;
  }
}

// The message is a fragment looked up inside the error. The later --selection cases give only the
// "(got '...')" tail, since the rest matches the first --selection case.
struct BadCase {
  std::vector<std::string> args;
  const char* message;
};

// Covers out-of-range numbers, negative and trailing-garbage numbers, a value too large for any
// integer (still reported as the 1 to 500 range error), case-sensitive names, and values given to
// flags, whether attached with = or glued on as in -qv.
TEST(CliOptions, BadValuesAreUsageErrorsThatSayWhatIsAccepted) {
  const std::vector<BadCase> cases = {
      {{"--bogus", "a.png"}, "unknown option '--bogus'"},
      {{"-x", "a.png"}, "unknown option '-x'"},
      {{"a.png", "-o"}, "option '-o' needs a value"},
      {{"a.png", "--output="}, "option '--output' needs a value"},
      {{"-f", "ansi", "a.png"}, "-f must be ans, xb, bin or png (got 'ansi')"},
      {{"--format=XB", "a.png"}, "--format must be ans, xb, bin or png (got 'XB')"},
      {{"-t", "ice", "a.png"}, "-t must be dos_ansi, ice_ansi, ansi_256, bin, xbin or avatar (got 'ice')"},
      {{"-m", "0", "a.png"}, "-m must be 1, 2, 3 or 4 (got '0')"},
      {{"-m", "5", "a.png"}, "-m must be 1, 2, 3 or 4 (got '5')"},
      {{"-c", "0", "a.png"}, "-c must be a whole number from 1 to 500 (got '0')"},
      {{"--columns", "501", "a.png"}, "--columns must be a whole number from 1 to 500 (got '501')"},
      {{"-c", "-5", "a.png"}, "-c must be a whole number from 1 to 500 (got '-5')"},
      {{"-c", "8x", "a.png"}, "-c must be a whole number from 1 to 500 (got '8x')"},
      {{"-r", "99999999999999999999999", "a.png"},
       "-r must be a whole number from 1 to 500 (got '99999999999999999999999')"},
      {{"--selection", "1,2,3", "a.png"},
       "--selection must be X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1 (got '1,2,3')"},
      {{"--selection", "5,0,5,4", "a.png"}, "(got '5,0,5,4')"},
      {{"--selection", "0,0,4,4,9", "a.png"}, "(got '0,0,4,4,9')"},
      {{"--selection", "0,,4,4", "a.png"}, "(got '0,,4,4')"},
      {{"-j", "0", "a.png"}, "-j must be a whole number from 1 to 256 (got '0')"},
      {{"--quiet=yes", "a.png"}, "option '--quiet' takes no value"},
      {{"-qv", "a.png"}, "option '-q' takes no value"},
  };
  for (const BadCase& c : cases) {
    const auto parsed = parse_cli_arguments(c.args);
    ASSERT_FALSE(parsed.has_value()) << c.message;
    // A substring match, so the error may carry more text around the fragment.
    EXPECT_NE(parsed.error().find(c.message), std::string::npos) << parsed.error();

    // The same arguments through the whole program in-process, so the parser's message must reach
    // the error stream unchanged.
    const testing::CliRun run = testing::run_cli(c.args);
    EXPECT_EQ(run.status, EXIT_USAGE) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A usage error must not write anything to standard output.
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace quib
