#pragma once
// The command line of quibconvert, parsed into a record. Paths are kept exactly as given.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quibcli/output_format.h"
#include "quibcore/model/enums.h"
#include "quibcore/util/result.h"
#include "quibgui/app/render_job/render_request.h"

namespace quib {

inline constexpr unsigned CLI_MAX_JOBS = 256;

struct CliOptions {
  std::vector<std::filesystem::path> inputs;
  std::optional<std::filesystem::path> output;
  std::optional<OutputFormat> format;
  std::optional<std::filesystem::path> profile;
  std::optional<std::size_t> target;  // output profile index
  std::optional<ConversionMode> mode;
  std::optional<std::uint64_t> columns;
  std::optional<std::uint64_t> rows;
  std::optional<std::filesystem::path> font;
  std::optional<PixelRect> selection;
  std::optional<std::filesystem::path> save_profile;
  std::optional<unsigned> jobs;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. A failure is a usage error; its message names the
// option and what it accepts. "--" ends the options; a value may follow as the next argument, or
// attached ("-c80", "--columns=80"). When an option is repeated the last one counts.
Result<CliOptions> parse_cli_arguments(std::span<const std::string> args);

// The --help text.
std::string cli_usage_text();

}  // namespace quib
