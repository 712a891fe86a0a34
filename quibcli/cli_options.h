#pragma once
// The command line of quibconvert, parsed into a record. Paths are kept exactly as given.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibapp/export/output_formats.h"
#include "quibcli/setting_edits.h"
#include "quibcore/model/enums.h"
#include "quibcore/util/result.h"
#include "quibapp/render_job/render_request.h"

namespace quib {

inline constexpr unsigned CLI_MAX_JOBS = 256;

// "-o -": the output goes to standard output.
inline constexpr std::string_view STANDARD_OUTPUT_NAME = "-";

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
  std::vector<SettingEdit> setting_edits;  // --look, --style, --set, in the order given
  bool print = false;
  std::optional<ListTopic> list;
  bool sauce = false;
  // SAUCE texts, already as CP437 and checked against their field lengths.
  std::optional<std::string> sauce_title;
  std::optional<std::string> sauce_author;
  std::optional<std::string> sauce_group;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. A failure is a usage error; its message names the
// option and what it accepts. "--" ends the options; a value may follow as the next argument, or
// attached ("-c80", "--columns=80"). When an option is repeated the last one counts, except
// --look, --style and --set, which all count in the order given.
Result<CliOptions> parse_cli_arguments(std::span<const std::string> args);

// True when the output option names standard output.
bool is_standard_output(const std::optional<std::filesystem::path>& output);

// The --help text.
std::string cli_usage_text();

}  // namespace quib
