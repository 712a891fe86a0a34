#pragma once
// One input of a quibconvert run, from image file to art file.

#include <filesystem>
#include <optional>
#include <string>

#include "quibcli/conversion_setup.h"
#include "quibcli/output_format.h"
#include "quibcore/convert/converter.h"
#include "quibcore/util/result.h"
#include "quibgui/app/render_job/render_request.h"

namespace quib {

struct InputPlan {
  std::filesystem::path input;
  std::filesystem::path output;
  OutputFormat format = OutputFormat::Ansi;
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
};

// Decodes the input, converts it like a GUI render job and writes the output as the Save menu
// would. The result is the save message, or the message of the first failure; on failure the
// output is left as it was.
Result<std::string> convert_input(const ConversionSetup& setup, const std::optional<PixelRect>& selection,
                                  const InputPlan& plan, const InputRunOptions& run_options = {});

}  // namespace quib
