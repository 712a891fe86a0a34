/*
 * Runs the quibconvert command, from its argument list to an exit status. run_converter parses the
 * options and answers --help, --version and --list. It checks usage in two stages, before and
 * after the settings load, may write a profile, then plans every input's output and converts them
 * in parallel. Worker threads pull input indices from a shared atomic counter and report through
 * one Reporter, whose lock serialises the progress bar, the messages and the ordered standard
 * output. A final flush of standard output can still turn a success into a failure.
 */
#include "quibcli/batch_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "quibapp/settings_files/profile_file.h"
#include "quibapp/settings_files/saved_presets_file.h"
#include "quibapp/settings_files/settings_folder.h"
#include "quibcore/prerender/row_bands.h"
#include "quibapp/version.h"

namespace quib {
namespace {

constexpr std::string_view PROGRAM = "quibconvert";

bool is_existing_folder(const std::filesystem::path& path) {
  // The error_code overload makes a missing path or a permission error read as "not a folder"
  // instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The name two paths to the same file share, as far as the file system can tell before it exists.
std::filesystem::path identity_of(const std::filesystem::path& path) {
  // weakly_canonical resolves the existing part of the path through links and appends the rest, so
  // an output that doesn't exist yet can still be compared. If even that fails, the lexical form
  // is used.
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) return path.lexically_normal();
  return canonical;
}

std::filesystem::path output_name_for(const std::filesystem::path& input, OutputFormat format) {
  // Example: photos/cat.png gives cat followed by the format's extension, with no folder. An input
  // whose stem is empty gets output plus the extension.
  std::string stem = input.stem().string();
  if (stem.empty()) stem = "output";
  return std::filesystem::path(stem + std::string(output_extension(format)));
}

// Progress bar and message lines share the terminal; one lock keeps them from tearing.
class Reporter {
 public:
  Reporter(const CliStreams& streams, std::size_t total, bool show_bar)
      : streams_(streams), total_(total), show_bar_(show_bar) {
    // Drawing at construction shows 0/total before any input finishes.
    std::lock_guard lock(mutex_);
    draw_bar();
  }

  void line(bool failed, const std::string& text) {
    std::lock_guard lock(mutex_);
    // The bar is erased first so the line starts clean, then drawn again below it. Standard output
    // is flushed even for error lines, which keeps the two streams in order on a shared terminal.
    clear_bar();
    (failed ? streams_.err : streams_.out) << text << '\n';
    streams_.out.flush();
    draw_bar();
  }

  // Standard output's share of input `index` (a drawing, a file, a save message): delivered in input
  // order whatever order the inputs finish in, so the output is the same at any --jobs.
  void in_order(std::size_t index, std::string text) {
    std::lock_guard lock(mutex_);
    // The slot vector is sized lazily, once, to one slot per input.
    if (ordered_.size() < total_) ordered_.resize(total_);
    ordered_[index] = std::move(text);
    clear_bar();
    // Slots are released from next_ordered_ up to the first one still empty. Example: if inputs 2
    // and then 0 finish, 2 waits and 0 prints. When 1 arrives, 1 and 2 print.
    while (next_ordered_ < total_ && ordered_[next_ordered_]) {
      streams_.out << *ordered_[next_ordered_];
      // Each slot is reset after printing, so its text does not stay in memory.
      ordered_[next_ordered_].reset();
      ++next_ordered_;
    }
    streams_.out.flush();
    draw_bar();
  }

  void input_done() {
    std::lock_guard lock(mutex_);
    ++done_;
    draw_bar();
  }

  void finish() {
    std::lock_guard lock(mutex_);
    clear_bar();
  }

 private:
  void draw_bar() {
    if (!show_bar_) return;
    constexpr std::size_t width = 30;
    // Example: 7 of 20 done fills 7*30/20 = 10 cells. With no inputs the bar is drawn full. The
    // leading carriage return redraws over the same line.
    const std::size_t filled = total_ == 0 ? width : done_ * width / total_;
    streams_.err << '\r' << '[' << std::string(filled, '#') << std::string(width - filled, '-') << "] "
                 << done_ << '/' << total_ << std::flush;
  }
  void clear_bar() {
    // \r returns to the start of the line and the ANSI sequence ESC [K erases to its end, wiping
    // the bar before other text is written there.
    if (show_bar_) streams_.err << "\r\033[K" << std::flush;
  }

  // This is only a reference, so the streams must outlive the Reporter.
  const CliStreams& streams_;
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::size_t done_ = 0;
  bool show_bar_ = false;
  // Texts waiting for in-order output, indexed by input. A slot that holds a value has arrived but
  // waits for an earlier input.
  std::vector<std::optional<std::string>> ordered_;
  std::size_t next_ordered_ = 0;
};

// The pre-render passes take their thread count from a process-wide setting; a run sets it for
// its own conversions and puts the old value back.
class PrerenderWorkers {
 public:
  // The old count is read in the initializer before the new one is set. The destructor restores it
  // even when a run throws, and copying is deleted so it is restored only once.
  explicit PrerenderWorkers(int workers) : previous_(prerender_worker_count()) {
    set_prerender_worker_count(workers);
  }
  ~PrerenderWorkers() { set_prerender_worker_count(previous_); }
  PrerenderWorkers(const PrerenderWorkers&) = delete;
  PrerenderWorkers& operator=(const PrerenderWorkers&) = delete;

 private:
  int previous_;
};

int usage_error(const CliStreams& streams, const std::string& message) {
  // Usage errors end with EXIT_USAGE, kept apart from conversion failures.
  streams.err << PROGRAM << ": " << message << '\n'
              << "Try '" << PROGRAM << " --help' for more information.\n";
  return EXIT_USAGE;
}

// Standard output's part of one finished input, when the run writes anything there besides
// messages; nothing otherwise.
std::optional<std::string> ordered_output(const InputPlan& plan, const InputOutcome& outcome, bool several) {
  // With -o - the converted file's bytes are the output, copied as they are. Otherwise text exists
  // only when the outcome carries a drawing. A header names the input when there are several, and
  // the save message follows its drawing.
  if (plan.destination == OutputDestination::StandardOutput)
    return std::string(outcome.standard_output.begin(), outcome.standard_output.end());
  if (outcome.drawing.empty()) return std::nullopt;
  std::string text = several ? fmt::format("==> {} <==\n", plan.input.string()) : std::string();
  text += outcome.drawing;
  if (!outcome.saved_message.empty()) text += outcome.saved_message + '\n';
  return text;
}

// --list: the keys of the topic. Settings are shown as the profile and the edits leave them.
int print_list(const CliOptions& options, std::span<const SavedEffectsPreset> saved_looks,
               const CliStreams& streams) {
  // The shown settings start from settings_for_profile(). Only the settings topic loads the full
  // setup, with the profile and edits applied. A failed load is reported as a failed run, not a
  // usage error.
  ConversionSettings shown = settings_for_profile();
  if (*options.list == ListTopic::Settings) {
    auto setup = load_conversion_setup(options, saved_looks);
    if (!setup) {
      streams.err << PROGRAM << ": " << setup.error() << '\n';
      return EXIT_SOME_FAILED;
    }
    shown = setup.value().settings;
  }
  streams.out << list_text(*options.list, saved_looks, shown);
  return EXIT_ALL_WRITTEN;
}

// Converts every plan on `jobs` threads at once; true when every output was written.
bool convert_all(const std::vector<InputPlan>& plans, const ConversionSetup& setup, const CliOptions& options,
                 const CliStreams& streams, const InputRunOptions& extras) {
  // hardware_concurrency may return 0, hence the floor of 1. Jobs never exceed the number of
  // plans. Example: 8 cores, 3 plans and no --jobs give 3 jobs with 8/3 = 2 threads each.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned jobs =
      static_cast<unsigned>(std::min<std::size_t>(options.jobs.value_or(cores), plans.size()));
  // Files converted at once share the cores; each conversion gets its part of them.
  const unsigned threads_each = std::max(1u, cores / std::max(1u, jobs));
  // The guard is held for the whole function, so every conversion here uses threads_each, and the
  // old count returns when convert_all returns.
  const PrerenderWorkers prerender_workers(static_cast<int>(threads_each));
  InputRunOptions run_options = extras;
  run_options.convert = ConvertOptions{threads_each};
  // Drawings go to the terminal the bar is drawn on; a bar between them would tear them.
  const bool in_order = options.print || is_standard_output(options.output);
  const bool several = plans.size() > 1;

  // The bar appears only when the error stream is a terminal, there are several inputs, and
  // neither --quiet nor --print is given.
  Reporter reporter(streams, plans.size(), streams.err_is_terminal && several && !options.quiet && !options.print);
  // Each fetch_add gives exactly one thread a new index, so no plan is converted twice. A thread
  // stops once the index passes the last plan.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> all_written{true};
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < plans.size(); i = next.fetch_add(1)) {
      const InputPlan& plan = plans[i];
      auto outcome = convert_input(setup, options.selection, plan, run_options);
      std::optional<std::string> ordered;
      if (outcome) {
        ordered = ordered_output(plan, outcome.value(), several);
        const std::string& message = outcome.value().saved_message;
        // With "-o -" standard output holds the file alone; its message goes with the others.
        if (plan.destination == OutputDestination::StandardOutput) {
          reporter.line(true, message);
        } else if (!ordered && !message.empty()) {
          reporter.line(false, message);
        }
      } else {
        // Failures go to the error stream at once rather than in input order.
        all_written = false;
        reporter.line(true, fmt::format("{}: {}: {}", PROGRAM, plan.input.string(), outcome.error()));
      }
      // Every index fills its slot, failed or empty included. Otherwise the inputs after it would
      // never be released.
      if (in_order) reporter.in_order(i, ordered.value_or(std::string()));
      reporter.input_done();
    }
  };
  {
    std::vector<std::jthread> helpers;
    try {
      // The calling thread is the last worker, so only jobs - 1 helpers are started. With zero
      // plans, none start.
      for (unsigned i = 1; i < jobs; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the ones running take the rest.
    }
    // The helpers are jthreads, so leaving this block joins them all before finish() clears the
    // bar and all_written is read.
    work();
  }
  reporter.finish();
  return all_written;
}

}  // namespace

Status check_cli_usage(const CliOptions& options) {
  // The checks run in a fixed order and the first failure is returned. A lone --save-profile with
  // no inputs is a valid run.
  if (options.inputs.empty() && !options.save_profile) {
    return Status::fail("no input image given (INPUT... or --save-profile FILE)");
  }
  if (!options.sauce && (options.sauce_title || options.sauce_author || options.sauce_group))
    return Status::fail("--title, --author and --group fill a SAUCE record: add --sauce");
  if (options.sauce && options.print && !options.output)
    return Status::fail("--sauce needs a file to put the record in: --print alone writes none (add --output)");
  if (is_standard_output(options.output)) {
    if (options.print) return Status::fail("--print and --output - both write to standard output: choose one");
    if (options.inputs.size() > 1) {
      return Status::fail(
          fmt::format("--output - takes one input (standard output holds one file), got {}", options.inputs.size()));
    }
    return Status::ok(Done{});
  }
  // With no output, no inputs, or an existing folder as the output, any number of inputs fits and
  // no format needs to be read from a name.
  if (!options.output || options.inputs.empty() || is_existing_folder(*options.output))
    return Status::ok(Done{});
  if (options.inputs.size() > 1) {
    return Status::fail(
        fmt::format("--output must be an existing folder when there are several inputs (got '{}')",
                    options.output->string()));
  }
  // A single output file needs either --format or an extension that names a format.
  if (!options.format && !output_format_from_extension(*options.output)) {
    return Status::fail(fmt::format("cannot tell the output format from '{}': use --format ans|xb|bin|png",
                                    options.output->string()));
  }
  return Status::ok(Done{});
}

OutputFormat planned_output_format(const CliOptions& options, const ConversionSetup& setup) {
  const OutputFormat by_profile = default_output_format(setup.profile_index);
  // Example: -o out.bin with no --format uses the format its extension names. An unknown
  // extension, -o -, or a folder falls back to the profile's default.
  if (options.format) return *options.format;
  if (!options.output || is_standard_output(options.output) || is_existing_folder(*options.output)) return by_profile;
  return output_format_from_extension(*options.output).value_or(by_profile);
}

std::vector<InputPlan> plan_inputs(const CliOptions& options, const ConversionSetup& setup) {
  const OutputFormat format = planned_output_format(options, setup);
  if (is_standard_output(options.output) || (options.print && !options.output)) {
    // Nothing is written to a file, so no file can clash.
    const OutputDestination destination =
        options.print ? OutputDestination::None : OutputDestination::StandardOutput;
    std::vector<InputPlan> plans;
    for (const std::filesystem::path& input : options.inputs) plans.push_back({input, {}, format, destination, {}});
    return plans;
  }
  // into_folder and to_file never both hold. With neither, each output goes beside its input.
  const bool into_folder = options.output && is_existing_folder(*options.output);
  const bool to_file = options.output && !into_folder;
  // The label is used only in refusal messages.
  const std::string_view label = output_format_label(format, current_profile(setup.profile_index).color_mode);

  struct Claim {
    std::filesystem::path by;  // the input that reads or writes the file
    bool is_input = false;
  };
  std::vector<InputPlan> plans;
  std::map<std::filesystem::path, Claim> claims;  // file identity -> who uses it
  for (const std::filesystem::path& input : options.inputs) {
    // Every input is claimed before any output, so an output landing on any input, even a later
    // one, is refused. For a repeated input, emplace keeps the first claim.
    claims.emplace(identity_of(input), Claim{input, true});
  }
  for (const std::filesystem::path& input : options.inputs) {
    InputPlan plan;
    plan.input = input;
    plan.format = format;
    if (to_file) {
      plan.output = *options.output;
    } else {
      const std::filesystem::path folder = into_folder ? *options.output : input.parent_path();
      plan.output = folder / output_name_for(input, format);
    }
    // emplace fails when the identity is already claimed, and the first claimant keeps the file.
    // Example: a/x.png and b/x.png with -o on one folder both map to the same name there, so the
    // second is refused as already the output of a/x.png.
    const auto [claim, inserted] = claims.emplace(identity_of(plan.output), Claim{input, false});
    if (!inserted) {
      const Claim& other = claim->second;
      plan.refusal =
          fmt::format("Failed to save {}: {} is {} of {}", label, plan.output.string(),
                      other.is_input ? "the input image" : "already the output", other.by.string());
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

CliEnvironment cli_environment() {
  CliEnvironment environment;
  environment.settings_folder = default_settings_folder();
  // getenv returns null when COLORTERM is unset, and that is passed on as empty text.
  const char* colorterm = std::getenv("COLORTERM");
  environment.terminal_colors = terminal_colors_from_colorterm(colorterm != nullptr ? colorterm : "");
  // The date is taken once, when the environment is built.
  environment.sauce_date = sauce_date(std::time(nullptr));
  return environment;
}

Status check_setup_usage(const CliOptions& options, const ConversionSetup& setup) {
  if (options.print && setup.settings.mode == ConversionMode::XbinFont) {
    return Status::fail(
        "--print draws CP437 glyphs, and a Mode 4 grid uses a font of its own: save XBIN or PNG instead");
  }
  // planned_output_format needs the loaded profile for its default, which is why this check waits
  // for the setup.
  if (options.sauce && planned_output_format(options, setup) == OutputFormat::Png)
    return Status::fail("--sauce describes ANSI, BIN and XBIN files, not PNG");
  return Status::ok(Done{});
}

namespace {

int run_converter(std::span<const std::string> args, const CliStreams& streams, const CliEnvironment& environment) {
  auto parsed = parse_cli_arguments(args);
  if (!parsed) return usage_error(streams, parsed.error());
  const CliOptions& options = parsed.value();
  if (options.help) {
    streams.out << cli_usage_text();
    return EXIT_ALL_WRITTEN;
  }
  if (options.version) {
    streams.out << PROGRAM << ' ' << quib_version() << '\n';
    return EXIT_ALL_WRITTEN;
  }
  // Saved looks are read from the settings folder only for --list looks or a --look edit, so other
  // runs never touch that folder.
  const bool needs_looks = (options.list && *options.list == ListTopic::Looks) ||
                          std::any_of(options.setting_edits.begin(), options.setting_edits.end(),
                                      [](const SettingEdit& edit) { return edit.kind == SettingEdit::Kind::Look; });
  const std::vector<SavedEffectsPreset> saved_looks =
      needs_looks ? load_saved_effect_presets(environment.settings_folder) : std::vector<SavedEffectsPreset>{};
  // The edits are checked before --list runs, so a bad --set fails even with --list.
  if (Status edits = check_setting_edits(options, saved_looks); !edits) return usage_error(streams, edits.error());
  // --list returns before the input checks, so it needs no INPUT.
  if (options.list) return print_list(options, saved_looks, streams);
  if (Status usage = check_cli_usage(options); !usage) return usage_error(streams, usage.error());

  auto setup = load_conversion_setup(options, saved_looks);
  if (!setup) {
    streams.err << PROGRAM << ": " << setup.error() << '\n';
    return EXIT_SOME_FAILED;
  }
  if (Status usage = check_setup_usage(options, setup.value()); !usage) return usage_error(streams, usage.error());
  bool all_written = true;
  // A failed profile save marks the run as failed, but the inputs are still converted.
  if (options.save_profile) {
    auto saved = run_save_profile(*options.save_profile, setup.value().settings, setup.value().profile_index);
    // Standard output may be carrying the art file itself.
    (saved && !is_standard_output(options.output) ? streams.out : streams.err)
        << (saved ? saved.value() : fmt::format("{}: {}", PROGRAM, saved.error())) << '\n';
    all_written = saved.has_value();
  }
  if (!options.inputs.empty()) {
    InputRunOptions extras;
    // --print passes on the terminal colour setting read from COLORTERM.
    if (options.print) extras.print = environment.terminal_colors;
    if (options.sauce) {
      // SAUCE texts that were not given become empty strings.
      extras.sauce = SauceFields{options.sauce_title.value_or(""), options.sauce_author.value_or(""),
                                 options.sauce_group.value_or(""), environment.sauce_date};
    }
    // convert_all comes first in the && so it always runs, and an earlier save failure still
    // counts.
    all_written = convert_all(plan_inputs(options, setup.value()), setup.value(), options, streams, extras) &&
                  all_written;
  }
  return all_written ? EXIT_ALL_WRITTEN : EXIT_SOME_FAILED;
}

}  // namespace

int run_quibconvert(std::span<const std::string> args, const CliStreams& streams,
                    const CliEnvironment& environment) {
  const int status = run_converter(args, streams, environment);
  // Standard output may carry the art itself: when a full disk or a closed reader loses any of it,
  // the run failed, whatever the messages before said.
  if (!streams.out.flush()) {
    streams.err << PROGRAM << ": cannot write to standard output\n";
    // A failed flush turns a success into EXIT_SOME_FAILED. A usage error or an earlier failure
    // keeps its own status.
    return status == EXIT_ALL_WRITTEN ? EXIT_SOME_FAILED : status;
  }
  return status;
}

}  // namespace quib
