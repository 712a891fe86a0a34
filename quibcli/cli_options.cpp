#include "quibcli/cli_options.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <string_view>

#include "quibcore/model/output_profile.h"
#include "quibcore/model/output_target.h"

namespace quib {
namespace {

enum class OptionId {
  Output,
  Format,
  Profile,
  Target,
  Mode,
  Columns,
  Rows,
  Font,
  Selection,
  SaveProfile,
  Jobs,
  Quiet,
  Help,
  Version
};

struct OptionSpec {
  char short_name;  // 0: long form only
  std::string_view long_name;
  bool takes_value;
  OptionId id;
};

constexpr std::array<OptionSpec, 14> OPTIONS{{
    {'o', "output", true, OptionId::Output},
    {'f', "format", true, OptionId::Format},
    {'p', "profile", true, OptionId::Profile},
    {'t', "target", true, OptionId::Target},
    {'m', "mode", true, OptionId::Mode},
    {'c', "columns", true, OptionId::Columns},
    {'r', "rows", true, OptionId::Rows},
    {0, "font", true, OptionId::Font},
    {0, "selection", true, OptionId::Selection},
    {0, "save-profile", true, OptionId::SaveProfile},
    {'j', "jobs", true, OptionId::Jobs},
    {'q', "quiet", false, OptionId::Quiet},
    {'h', "help", false, OptionId::Help},
    {0, "version", false, OptionId::Version},
}};

const OptionSpec* find_short(char name) {
  for (const OptionSpec& option : OPTIONS) {
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& option : OPTIONS) {
    if (option.long_name == name) return &option;
  }
  return nullptr;
}

// A whole decimal number, nothing before or after it.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_in_range(std::string_view text, std::uint64_t low, std::uint64_t high) {
  const auto value = parse_number(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::optional<PixelRect> parse_selection(std::string_view text) {
  std::array<std::uint64_t, 4> corners{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const std::size_t comma = i + 1 < corners.size() ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto value = parse_number(text.substr(0, comma));
    if (!value) return std::nullopt;
    corners[i] = *value;
    text.remove_prefix(comma == text.size() ? comma : comma + 1);
  }
  const PixelRect rect{corners[0], corners[1], corners[2], corners[3]};
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return std::nullopt;
  return rect;
}

std::optional<std::size_t> profile_index_for_key(std::string_view key) {
  for (std::size_t i = 0; i < OUTPUT_PROFILES.size(); ++i) {
    if (OUTPUT_PROFILES[i].key == key) return i;
  }
  return std::nullopt;
}

// Keeps a parsed value, or says what the option accepts when the value did not parse.
template <class T>
Status store(std::optional<T>& field, std::optional<T> parsed, std::string_view shown,
             std::string_view accepted, std::string_view value) {
  if (!parsed) return Status::fail(fmt::format("{} must be {} (got '{}')", shown, accepted, value));
  field = std::move(parsed);
  return Status::ok(Done{});
}

std::optional<ConversionMode> parse_mode(std::string_view text) {
  const auto number = parse_in_range(text, 1, 4);
  if (!number) return std::nullopt;
  return static_cast<ConversionMode>(*number - 1);
}

std::optional<unsigned> parse_jobs(std::string_view text) {
  const auto number = parse_in_range(text, 1, CLI_MAX_JOBS);
  if (!number) return std::nullopt;
  return static_cast<unsigned>(*number);
}

// Stores one option's value; `shown` is the option as the user wrote it, for messages.
Status apply_option(CliOptions& options, const OptionSpec& option, std::string_view shown,
                    const std::string& value) {
  if (option.takes_value && value.empty()) return Status::fail(fmt::format("option '{}' needs a value", shown));
  constexpr std::string_view cell_count = "a whole number from 1 to 500";
  switch (option.id) {
    case OptionId::Output: options.output = std::filesystem::path(value); break;
    case OptionId::Format:
      return store(options.format, output_format_from_name(value), shown, "ans, xb, bin or png", value);
    case OptionId::Profile: options.profile = std::filesystem::path(value); break;
    case OptionId::Target:
      return store(options.target, profile_index_for_key(value), shown,
                   "dos_ansi, ice_ansi, ansi_256, bin, xbin or avatar", value);
    case OptionId::Mode: return store(options.mode, parse_mode(value), shown, "1, 2, 3 or 4", value);
    case OptionId::Columns:
      return store(options.columns, parse_in_range(value, GRID_MIN_CELLS, GRID_MAX_CELLS), shown, cell_count,
                   value);
    case OptionId::Rows:
      return store(options.rows, parse_in_range(value, GRID_MIN_CELLS, GRID_MAX_CELLS), shown, cell_count,
                   value);
    case OptionId::Font: options.font = std::filesystem::path(value); break;
    case OptionId::Selection:
      return store(options.selection, parse_selection(value), shown, "X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1",
                   value);
    case OptionId::SaveProfile: options.save_profile = std::filesystem::path(value); break;
    case OptionId::Jobs:
      return store(options.jobs, parse_jobs(value), shown,
                   fmt::format("a whole number from 1 to {}", CLI_MAX_JOBS), value);
    case OptionId::Quiet: options.quiet = true; break;
    case OptionId::Help: options.help = true; break;
    case OptionId::Version: options.version = true; break;
  }
  return Status::ok(Done{});
}

}  // namespace

Result<CliOptions> parse_cli_arguments(std::span<const std::string> args) {
  using Parsed = Result<CliOptions>;
  CliOptions options;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.inputs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const bool is_long = arg[1] == '-';
    const std::size_t equals = is_long ? arg.find('=') : std::string::npos;
    const std::string shown = is_long ? arg.substr(0, equals) : arg.substr(0, 2);
    const OptionSpec* option = is_long ? find_long(std::string_view(shown).substr(2)) : find_short(arg[1]);
    if (option == nullptr) return Parsed::fail(fmt::format("unknown option '{}'", shown));

    std::string value;
    const bool attached = is_long ? equals != std::string::npos : arg.size() > 2;
    if (attached) {
      if (!option->takes_value) return Parsed::fail(fmt::format("option '{}' takes no value", shown));
      value = is_long ? arg.substr(equals + 1) : arg.substr(2);
    } else if (option->takes_value) {
      if (i + 1 >= args.size()) return Parsed::fail(fmt::format("option '{}' needs a value", shown));
      value = args[++i];
    }
    if (Status applied = apply_option(options, *option, shown, value); !applied)
      return Parsed::fail(applied.error());
  }
  return Parsed::ok(std::move(options));
}

std::string cli_usage_text() {
  return R"(Usage: quibconvert [OPTIONS] INPUT...
Converts PNG, JPEG, BMP, GIF and WebP images into CP437 text-mode art.

  -o, --output PATH        output file (one input) or existing folder (several inputs:
                           input stem + extension); default: beside each input
  -f, --format ans|xb|bin|png
                           default from the output's extension (.ans, .xb/.xbin, .bin,
                           .png), else from the output profile
  -p, --profile FILE       a profile file as the GUI saves it (default: the start-up
                           settings, iCE ANSI)
  -t, --target KEY         dos_ansi | ice_ansi | ansi_256 | bin | xbin | avatar
  -m, --mode 1..4          conversion mode (Mode 4 always uses the xbin target)
  -c, --columns N          grid width in cells, 1 to 500
  -r, --rows N             grid height in cells, 1 to 500 (turns auto rows off)
      --font FILE          custom Mode 4 font bank (raw 4096 bytes, XBIN or ADF)
      --selection X0,Y0,X1,Y1
                           convert only this half-open pixel rectangle
      --save-profile FILE  write the effective settings as a profile file (needs no INPUT)
  -j, --jobs N             files converted at once (default: the number of cores)
  -q, --quiet              no progress bar (one is shown on a terminal for several inputs)
  -h, --help               show this text
      --version            show the version

Options apply in this order: profile file, target, mode, Mode 4's XBIN rule, columns and rows.
Exit status: 0 all written, 1 some input failed, 2 usage error.
)";
}

}  // namespace quib
