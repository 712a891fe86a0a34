/*
 * Takes one planned input through to its output. convert_input honours the plan's refusal, checks
 * the file type, decodes the image and checks the selection against its size. It then builds a
 * RenderRequest with render_request_for_image and runs the render job. The grid is turned into the
 * planned format's bytes by output_file_for_grid, SAUCE is optionally appended, and the bytes are
 * either returned for standard output or written to the output path. Each step returns the first
 * failure's message, and nothing is written until the bytes are complete.
 */
#include "quibcli/convert_input.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "quibapp/io/atomic_file.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/image/image_messages.h"
#include "quibapp/render_job/render_job.h"

namespace quib {
namespace {

// Load Image's reason word, so messages read as they do in the GUI.
constexpr const char* LOAD_REASON = "Loaded";

// x1 and y1 are exclusive ends, and an empty or inverted rectangle fails. On a 640x480 image,
// 0,0,640,480 fits and 0,0,641,480 does not.
bool selection_fits(const PixelRect& rect, const RgbaImage& image) {
  return rect.x0 < rect.x1 && rect.y0 < rect.y1 && rect.x1 <= image.width && rect.y1 <= image.height;
}

}  // namespace

RenderRequest render_request_for_image(const ConversionSetup& setup, const std::filesystem::path& input,
                                       RgbaImage image, const std::optional<PixelRect>& selection) {
  RenderRequest request;
  request.selection = selection;
  // For example "Loaded photo.png (640x480)".
  request.label = fmt::format("{} {} ({}x{})", LOAD_REASON, input.string(), image.width, image.height);
  request.settings = setup.settings;
  request.profile = current_profile(setup.profile_index);
  // Only the rgba vector moves, so image.width and image.height below are still valid.
  request.owned_source_rgba = std::move(image.rgba);
  request.job_id = 1;
  request.custom_font = setup.custom_font;
  request.width = image.width;
  request.height = image.height;
  return request;
}

Result<InputOutcome> convert_input(const ConversionSetup& setup, const std::optional<PixelRect>& selection,
                                   const InputPlan& plan, const InputRunOptions& run_options) {
  using Outcome = Result<InputOutcome>;
  // A clash known at planning time fails before any decoding, leaving the clashing output
  // untouched.
  if (plan.refusal) return Outcome::fail(*plan.refusal);
  if (!is_supported_image_path(plan.input))
    return Outcome::fail(unsupported_image_message(LOAD_REASON, plan.input));
  auto image = decode_image(plan.input);
  if (!image) return Outcome::fail(image.error());
  // The selection can only be checked here, once the decode has given the image's size.
  if (selection && !selection_fits(*selection, image.value())) {
    return Outcome::fail(fmt::format("Selection {},{},{},{} lies outside the {}x{} image", selection->x0,
                                     selection->y0, selection->x1, selection->y1, image.value().width,
                                     image.value().height));
  }

  RenderRequest request = render_request_for_image(setup, plan.input, std::move(image).value(), selection);
  // Read now because the request is moved into run_render_job next, and the format label, writers
  // and SAUCE still need the color mode.
  const std::uint8_t color_mode = request.profile.color_mode;
  // Always returns true, so the job is never asked to stop.
  const auto ignore_progress = [](const std::string&) { return true; };
  // The writers work from the grid; the PNG export draws its own raster of it.
  const RenderJobOptions job_options{run_options.convert, false};
  std::optional<RenderJobResult> rendered = run_render_job(std::move(request), ignore_progress, job_options);
  if (!rendered) return Outcome::fail("the conversion was stopped");  // not with a callback that never stops

  InputOutcome outcome;
  // Drawn before the destination check, so --print alone still gets its drawing.
  if (run_options.print) outcome.drawing = terminal_grid_text(rendered->grid, color_mode, *run_options.print);
  // With no destination the outcome carries only the drawing; saved_message stays empty.
  if (plan.destination == OutputDestination::None) return Outcome::ok(std::move(outcome));

  const bool to_stdout = plan.destination == OutputDestination::StandardOutput;
  auto file = output_file_for_grid(plan.format, rendered->grid, color_mode,
                                   to_stdout ? std::filesystem::path(STANDARD_OUTPUT_SHOWN) : plan.output);
  if (!file) return Outcome::fail(file.error());
  const std::string_view label = output_format_label(plan.format, color_mode);
  // SAUCE is appended to the in-memory bytes before the destination is chosen, so both standard
  // output and files carry it.
  if (run_options.sauce) {
    if (Status sauced = append_sauce(file.value().bytes, plan.format, rendered->grid, color_mode, *run_options.sauce);
        !sauced) {
      return Outcome::fail(fmt::format("Failed to save {}: {}", label, sauced.error()));
    }
  }
  outcome.saved_message = std::move(file.value().saved_message);
  if (to_stdout) {
    outcome.standard_output = std::move(file.value().bytes);
    return Outcome::ok(std::move(outcome));
  }
  // Write errors use the same "Failed to save <label>:" wording as the writers' errors.
  if (Status written = write_file_atomically(plan.output, file.value().bytes); !written) {
    return Outcome::fail(fmt::format("Failed to save {}: {}", label, written.error()));
  }
  return Outcome::ok(std::move(outcome));
}

}  // namespace quib
