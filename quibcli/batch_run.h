#pragma once
// A whole quibconvert run: options to exit status, with every message on the given streams.

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "quibcli/cli_options.h"
#include "quibcli/conversion_setup.h"
#include "quibcli/convert_input.h"
#include "quibcore/util/result.h"

namespace quib {

inline constexpr int EXIT_ALL_WRITTEN = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// The usage errors that need no file read: no input, an --output that cannot hold several
// inputs (standard output holds one), an output name whose format cannot be told, --print with
// "-o -", SAUCE texts without --sauce, --sauce without a file to put it in.
Status check_cli_usage(const CliOptions& options);

// The format of every output of the run: --format, else the output file's extension, else the
// output profile's own file family.
OutputFormat planned_output_format(const CliOptions& options, const ConversionSetup& setup);

// Where each input goes and in which format. Without --format the format comes from the output
// file's extension, else from the output profile. Inputs whose output would replace an input
// image or an earlier input's output carry a refusal instead of overwriting it.
std::vector<InputPlan> plan_inputs(const CliOptions& options, const ConversionSetup& setup);

struct CliStreams {
  std::ostream& out;  // save messages, --help, --version, --print, the file of "-o -"
  std::ostream& err;  // failures and the progress bar; save messages with "-o -"
  bool err_is_terminal = false;
};

// What a run takes from its surroundings rather than its arguments.
struct CliEnvironment {
  std::filesystem::path settings_folder;  // where the saved looks are read from
  TerminalColors terminal_colors = TerminalColors::Ansi16;
  std::string sauce_date;  // CCYYMMDD
};

// The process's: the program's settings folder, COLORTERM and today's date.
CliEnvironment cli_environment();

// The usage errors that show only once the settings are known: --print of a Mode 4 grid (its
// glyphs are not CP437), --sauce for PNG.
Status check_setup_usage(const CliOptions& options, const ConversionSetup& setup);

// Runs quibconvert on the arguments after the program name and returns its exit status.
int run_quibconvert(std::span<const std::string> args, const CliStreams& streams,
                    const CliEnvironment& environment = cli_environment());

}  // namespace quib
