/*
 * Turns the argument list into CliOptions and holds the usage text. parse_cli_arguments walks the
 * arguments once and separates inputs from options. It looks each option up in the OPTIONS table
 * by short letter or long name and takes its value either attached or from the next argument.
 * apply_option then parses and stores the value, or returns a message naming the option as the
 * user wrote it. The first failure stops parsing. --look, --style and --set are only collected
 * here, in the order given, and are not checked.
 */
#include "quibcli/cli_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "quibcli/cp437_text.h"
#include "quibcli/sauce_record.h"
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
  Print,
  Look,
  Style,
  Set,
  List,
  Sauce,
  Title,
  Author,
  Group,
  Quiet,
  Help,
  Version
};

struct OptionSpec {
  char short_name;  // 0: long form only
  std::string_view long_name;
  // An option with a value takes it attached or as the next argument. Options without one refuse
  // an attached value.
  bool takes_value;
  OptionId id;
};

// There are 23 entries, one per OptionId. The long names are unique and no short letter repeats,
// so each lookup has at most one match.
constexpr std::array<OptionSpec, 23> OPTIONS{{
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
    {0, "print", false, OptionId::Print},
    {0, "look", true, OptionId::Look},
    {0, "style", true, OptionId::Style},
    {0, "set", true, OptionId::Set},
    {0, "list", true, OptionId::List},
    {0, "sauce", false, OptionId::Sauce},
    {0, "title", true, OptionId::Title},
    {0, "author", true, OptionId::Author},
    {0, "group", true, OptionId::Group},
    {'q', "quiet", false, OptionId::Quiet},
    {'h', "help", false, OptionId::Help},
    {0, "version", false, OptionId::Version},
}};

const OptionSpec* find_short(char name) {
  for (const OptionSpec& option : OPTIONS) {
    // The non-zero check keeps a NUL character after '-' from matching the long-only entries.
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
  // For an unsigned type, from_chars accepts no sign, space or plus and reports values past 2^64 -
  // 1 as errors instead of wrapping. ptr != end refuses trailing text such as 12x.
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
  // The first three fields end at the next comma and the last takes the rest, so a fifth field
  // makes the last parse fail. Example: 10,20,110,70 gives x0 10, y0 20, x1 110 and y1 70.
  std::array<std::uint64_t, 4> corners{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const std::size_t comma = i + 1 < corners.size() ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto value = parse_number(text.substr(0, comma));
    if (!value) return std::nullopt;
    corners[i] = *value;
    // The last field has no comma after it, so only its own length is removed.
    text.remove_prefix(comma == text.size() ? comma : comma + 1);
  }
  const PixelRect rect{corners[0], corners[1], corners[2], corners[3]};
  // The rectangle is half-open, so x1 equal to x0 holds no pixel and is refused, like an inverted
  // one.
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return std::nullopt;
  return rect;
}

std::optional<std::size_t> profile_index_for_key(std::string_view key) {
  for (std::size_t i = 0; i < OUTPUT_PROFILES.size(); ++i) {
    // The position of the key in OUTPUT_PROFILES is stored, not the key itself.
    if (OUTPUT_PROFILES[i].key == key) return i;
  }
  return std::nullopt;
}

// Keeps a parsed value, or says what the option accepts when the value did not parse.
template <class T>
Status store(std::optional<T>& field, std::optional<T> parsed, std::string_view shown,
             std::string_view accepted, std::string_view value) {
  // Example: --mode 7 fails in parse_mode and gives "--mode must be 1, 2, 3 or 4 (got '7')".
  if (!parsed) return Status::fail(fmt::format("{} must be {} (got '{}')", shown, accepted, value));
  field = std::move(parsed);
  return Status::ok(Done{});
}

std::optional<ConversionMode> parse_mode(std::string_view text) {
  const auto number = parse_in_range(text, 1, 4);
  if (!number) return std::nullopt;
  // Numbers 1 to 4 map to the enum's values 0 to 3.
  return static_cast<ConversionMode>(*number - 1);
}

std::optional<unsigned> parse_jobs(std::string_view text) {
  const auto number = parse_in_range(text, 1, CLI_MAX_JOBS);
  if (!number) return std::nullopt;
  return static_cast<unsigned>(*number);
}

std::optional<ListTopic> parse_list_topic(std::string_view text) {
  if (text == "looks") return ListTopic::Looks;
  if (text == "styles") return ListTopic::Styles;
  if (text == "targets") return ListTopic::Targets;
  if (text == "settings") return ListTopic::Settings;
  return std::nullopt;
}

// A SAUCE text field: CP437 (the bytes a DOS viewer shows) and no longer than its field. A longer
// text is refused rather than cut, so a title never loses its end unnoticed.
Status store_sauce_text(std::optional<std::string>& field, std::string_view shown, const std::string& value,
                        std::size_t length) {
  // A text that code page 437 cannot hold comes back empty and is refused below.
  std::optional<std::string> cp437 = cp437_from_utf8(value);
  // The glyphs of bytes 0x01-0x1F and 0x7F are control characters in the file (ESC among them),
  // which a terminal showing the art would act on.
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (!cp437 || std::any_of(cp437->begin(), cp437->end(), control)) {
    return Status::fail(
        fmt::format("{} must be text that code page 437 can show, without control characters (got '{}')", shown,
                    value));
  }
  // The length is counted after conversion, one byte per CP437 character, so a character that took
  // several UTF-8 bytes counts once.
  if (cp437->size() > length) {
    return Status::fail(
        fmt::format("{} is {} characters long; the SAUCE field holds at most {}", shown, cp437->size(), length));
  }
  // Only a text that passed both checks is stored, and it is stored in CP437, not in UTF-8.
  field = std::move(cp437);
  return Status::ok(Done{});
}

// Stores one option's value; `shown` is the option as the user wrote it, for messages.
Status apply_option(CliOptions& options, const OptionSpec& option, std::string_view shown,
                    const std::string& value) {
  // An empty value counts as missing, whether it came as --title= or as an empty next argument.
  if (option.takes_value && value.empty()) return Status::fail(fmt::format("option '{}' needs a value", shown));
  constexpr std::string_view cell_count = "a whole number from 1 to 500";
  switch (option.id) {
    // Path options are stored without checking that the file exists.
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
    case OptionId::Print: options.print = true; break;
    // Look, style and set edits share one list, which keeps their relative order across kinds.
    case OptionId::Look: options.setting_edits.push_back({SettingEdit::Kind::Look, value}); break;
    case OptionId::Style: options.setting_edits.push_back({SettingEdit::Kind::Style, value}); break;
    case OptionId::Set: options.setting_edits.push_back({SettingEdit::Kind::Set, value}); break;
    case OptionId::List:
      return store(options.list, parse_list_topic(value), shown, "looks, styles, targets or settings", value);
    case OptionId::Sauce: options.sauce = true; break;
    case OptionId::Title: return store_sauce_text(options.sauce_title, shown, value, SAUCE_TITLE_LENGTH);
    case OptionId::Author: return store_sauce_text(options.sauce_author, shown, value, SAUCE_AUTHOR_LENGTH);
    case OptionId::Group: return store_sauce_text(options.sauce_group, shown, value, SAUCE_GROUP_LENGTH);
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
    // An argument is an input after --, when it is empty or a lone -, or when it doesn't start
    // with -.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.inputs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // A short option is one letter and the rest of the argument is its value, so -c80 means 80
    // columns. -qh is refused because -q takes no value.
    const bool is_long = arg[1] == '-';
    const std::size_t equals = is_long ? arg.find('=') : std::string::npos;
    // For long options, shown stops at the first =, so --columns=80 is looked up as columns and
    // reported as --columns.
    const std::string shown = is_long ? arg.substr(0, equals) : arg.substr(0, 2);
    const OptionSpec* option = is_long ? find_long(std::string_view(shown).substr(2)) : find_short(arg[1]);
    if (option == nullptr) return Parsed::fail(fmt::format("unknown option '{}'", shown));

    std::string value;
    const bool attached = is_long ? equals != std::string::npos : arg.size() > 2;
    if (attached) {
      if (!option->takes_value) return Parsed::fail(fmt::format("option '{}' takes no value", shown));
      value = is_long ? arg.substr(equals + 1) : arg.substr(2);
    } else if (option->takes_value) {
      // A value option at the end of the list fails. The next argument is taken even when it
      // starts with -, which is how -o - sets the output to -.
      if (i + 1 >= args.size()) return Parsed::fail(fmt::format("option '{}' needs a value", shown));
      value = args[++i];
    }
    // The first bad option stops the parse, and the arguments after it are not looked at.
    if (Status applied = apply_option(options, *option, shown, value); !applied)
      return Parsed::fail(applied.error());
  }
  return Parsed::ok(std::move(options));
}

bool is_standard_output(const std::optional<std::filesystem::path>& output) {
  // Only a path spelled exactly as STANDARD_OUTPUT_NAME counts. Any other spelling of the same
  // name is an ordinary file path.
  return output && output->native() == STANDARD_OUTPUT_NAME;
}

std::string cli_usage_text() {
  // The text is fixed. Its ranges and keys are not derived from GRID_MIN_CELLS, GRID_MAX_CELLS,
  // CLI_MAX_JOBS or OPTIONS, so changing any of those means editing this text too.
  return R"(Usage: quibconvert [OPTIONS] INPUT...
Converts PNG, JPEG, BMP, GIF and WebP images into CP437 text-mode art.

  -o, --output PATH        output file (one input) or existing folder (several inputs:
                           input stem + extension); default: beside each input;
                           "-" writes the one output to standard output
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
      --look KEY           a built-in effects look (--list looks) or a saved preset's name
      --style KEY          a render style (--list styles)
      --set PATH=VALUE     one setting by its path in a profile file, for example
                           --set geometric_scan.color_metric=Ciede2000 (--list settings);
                           --look, --style and --set apply in the order given
      --list looks|styles|targets|settings
                           print the keys (settings with their value and type) and exit
      --print              draw the result in the terminal (with -o, as well as saving it)
      --sauce              append a SAUCE record (ANSI, BIN and XBIN)
      --title TEXT         SAUCE title, at most 35 characters (needs --sauce)
      --author TEXT        SAUCE author, at most 20 characters (needs --sauce)
      --group TEXT         SAUCE group, at most 20 characters (needs --sauce)
      --save-profile FILE  write the effective settings as a profile file (needs no INPUT)
  -j, --jobs N             files converted at once (default: the number of cores)
  -q, --quiet              no progress bar (one is shown on a terminal for several inputs)
  -h, --help               show this text
      --version            show the version

Options apply in this order: profile file, look/style/set, target, mode, Mode 4's XBIN rule,
columns and rows.
Exit status: 0 all written, 1 some input failed, 2 usage error.
)";
}

}  // namespace quib
