#pragma once
// A whole quibconvert run: options to exit status, with every message on the given streams.

#include <cstddef>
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
// inputs, an output name whose format cannot be told.
Status check_cli_usage(const CliOptions& options);

// Where each input goes and in which format. Without --format the format comes from the output
// file's extension, else from the output profile. Inputs whose output would replace an input
// image or an earlier input's output carry a refusal instead of overwriting it.
std::vector<InputPlan> plan_inputs(const CliOptions& options, const ConversionSetup& setup);

struct CliStreams {
  std::ostream& out;  // save messages, --help, --version
  std::ostream& err;  // failures and the progress bar
  bool err_is_terminal = false;
};

// Runs quibconvert on the arguments after the program name and returns its exit status.
int run_quibconvert(std::span<const std::string> args, const CliStreams& streams);

}  // namespace quib
