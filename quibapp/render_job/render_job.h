#pragma once
// The work of one render job, shared by the GUI's render worker and quibconvert: pre-render the
// whole source, crop the result to the selection, convert it to cells and draw the preview raster.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quibcore/convert/converter.h"
#include "quibapp/render_job/render_request.h"

namespace quib {

// Receives each progress message of a job as it is reached. Returning false says nobody is
// listening any more, and the job stops without finishing.
using RenderProgressCallback = std::function<bool(const std::string& message)>;

// The pixels of `rect` copied row by row out of a width-wide RGBA image. The rectangle must lie
// inside the image (callers build it that way); rows missing from a short buffer are left out, so
// a short buffer gives a short crop, which converts to the placeholder grid.
PixelBytes crop_rgba(std::span<const std::uint8_t> rgba, std::uint64_t width, const PixelRect& rect);

// The pixels of `rect` in a width x height image: the image itself when the rectangle covers all of
// it (a 5K image is 59 MB), otherwise crop_rgba's copy, kept in `storage`.
std::span<const std::uint8_t> selected_rgba(std::span<const std::uint8_t> rgba, std::uint64_t width,
                                            std::uint64_t height, const PixelRect& rect, PixelBytes& storage);

struct RenderJobOptions {
  ConvertOptions convert;
  // The GUI shows the preview raster; a caller that only writes cell files leaves it empty (at 500 x
  // 500 cells it is a 128 MB image).
  bool draw_preview = true;
};

// Runs the job: "<label>: applying pre-render colors and effects...", the pre-render stages on the
// whole image (so neighbourhood filters see the pixels around a selection), "<label>: building ANSI
// preview...", the conversion of the selection (or the whole image), the preview raster. Never
// fails: unusable pixels give the converter's placeholder grid. Empty only when `progress` asked to
// stop. The request's settings copy and buffer shares are released when the function returns.
std::optional<RenderJobResult> run_render_job(RenderRequest request, const RenderProgressCallback& progress,
                                              const RenderJobOptions& options = {});

}  // namespace quib
