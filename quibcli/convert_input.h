#pragma once
// One input of a quibconvert run, from image file to art file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quibcli/conversion_setup.h"
#include "quibapp/export/output_formats.h"
#include "quibcli/sauce_record.h"
#include "quibcli/terminal_grid.h"
#include "quibcore/convert/converter.h"
#include "quibcore/util/result.h"
#include "quibapp/render_job/render_request.h"

namespace quib {

// Where an input's file goes: its output path, standard output ("-o -"), or nowhere (--print alone).
enum class OutputDestination { File, StandardOutput, None };

// How save messages name standard output.
inline constexpr std::string_view STANDARD_OUTPUT_SHOWN = "(standard output)";

struct InputPlan {
  std::filesystem::path input;
  std::filesystem::path output;
  OutputFormat format = OutputFormat::Ansi;
  OutputDestination destination = OutputDestination::File;
  // Set when the plan already knows this input cannot be written (its output clashes).
  std::optional<std::string> refusal;
};

// The GUI's render request for a decoded image: the label Load Image would give it, the setup's
// settings, profile and font, and the selection.
// The pixels move into the request's shared buffer.
RenderRequest render_request_for_image(const ConversionSetup& setup, const std::filesystem::path& input,
                                       RgbaImage image, const std::optional<PixelRect>& selection);

struct InputRunOptions {
  ConvertOptions convert;
  std::optional<TerminalColors> print;  // set: draw the grid for the terminal too
  std::optional<SauceFields> sauce;     // set: append a SAUCE record to the file
};

struct InputOutcome {
  std::string saved_message;  // empty when no file was written
  std::string drawing;        // the terminal drawing, when asked for
  std::vector<std::uint8_t> standard_output;  // the file's bytes, for "-o -"
};

// Decodes the input, converts it like a GUI render job and writes the output as the Save menu
// would (a file goes to a temporary name first and is renamed into place; standard output is left
// to the caller). The result is the outcome, or the message of the first failure; on failure the
// output is left as it was.
Result<InputOutcome> convert_input(const ConversionSetup& setup, const std::optional<PixelRect>& selection,
                                   const InputPlan& plan, const InputRunOptions& run_options = {});

}  // namespace quib
