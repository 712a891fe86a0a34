/*
 * Runs one render job. The source pixels, either shared or handed over, go through the pre-render
 * stages at full size. The prepared image is cropped to the selection when there is one, converted
 * to a preview grid, and optionally drawn as a raster. A progress message goes out before the
 * pre-render and another before the conversion; a false reply ends the job with no result. The
 * prepared pixels move into the result as a shared buffer, so the caller keeps the whole
 * pre-rendered image next to the grid.
 */
#include "quibapp/render_job/render_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>
#include <utility>

#include "quibcore/prerender/preprocess.h"
#include "quibapp/export/preview_raster.h"

namespace quib {
namespace {

std::span<const std::uint8_t> pixels_of(const SharedRgba& buffer) {
  // A null share becomes an empty span instead of being dereferenced.
  if (!buffer) return {};
  return {buffer->data(), buffer->size()};
}

// The pre-render stages take 32-bit sizes; a size beyond that cannot be real pixels, and like
// any other malformed input it passes through unchanged (the converter then shows its placeholder).
PixelBytes prepare_source(RenderRequest& request) {
  // Without a share, the request's pixels, if any, sit in owned_source_rgba, and only those may be
  // moved into the pre-render.
  const bool owned = !request.source_rgba;
  const std::span<const std::uint8_t> source =
      owned ? std::span<const std::uint8_t>(request.owned_source_rgba) : pixels_of(request.source_rgba);
  constexpr std::uint64_t max_side = std::numeric_limits<std::uint32_t>::max();
  if (request.width > max_side || request.height > max_side) {
    // This pass-through copies the bytes and leaves owned_source_rgba where it is; run_render_job
    // clears it afterwards.
    return {source.begin(), source.end()};
  }
  const auto width = static_cast<std::uint32_t>(request.width);
  const auto height = static_cast<std::uint32_t>(request.height);
  if (owned) {
    // Moving the owned buffer lets the pre-render work in it, where the shared case below has to
    // read from a span.
    return preprocess_source_rgba(width, height, std::move(request.owned_source_rgba), request.settings);
  }
  return preprocess_source_rgba(width, height, source, request.settings);
}

PreviewGrid convert_prepared(const RenderRequest& request, const PixelBytes& prepared,
                             const ConvertOptions& options) {
  if (!request.selection) {
    return render_preview_from_rgba(request.profile, request.settings, request.width, request.height,
                                    prepared, request.custom_font, options);
  }
  const PixelRect& rect = *request.selection;
  // A zero-wide or zero-high selection is given to the converter as 1, so no side is 0; the crop
  // itself is then empty and yields the placeholder.
  const std::uint64_t crop_width = std::max<std::uint64_t>(1, rect.x1 - rect.x0);
  const std::uint64_t crop_height = std::max<std::uint64_t>(1, rect.y1 - rect.y0);
  PixelBytes cropped;
  // The span may point into `cropped`, so `cropped` must live until the conversion below returns;
  // a whole-image selection points into `prepared` instead.
  const std::span<const std::uint8_t> pixels = selected_rgba(prepared, request.width, request.height, rect, cropped);
  return render_preview_from_rgba(request.profile, request.settings, crop_width, crop_height, pixels,
                                  request.custom_font, options);
}

}  // namespace

PixelBytes crop_rgba(std::span<const std::uint8_t> rgba, std::uint64_t width, const PixelRect& rect) {
  // Only columns are checked against the width; rows are bounded by the buffer length inside the
  // loop.
  assert(rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && rect.x1 <= width &&
         "selections are built inside the image");
  const std::uint64_t row_bytes = (rect.x1 - rect.x0) * 4;
  PixelBytes out;
  out.reserve(row_bytes * (rect.y1 - rect.y0));
  for (std::uint64_t y = rect.y0; y < rect.y1; ++y) {
    // Example: width 10, columns 2 to 5, row 3: start is (3 * 10 + 2) * 4 = 128 and row_bytes is
    // 12, so bytes 128 to 139 are copied.
    const std::uint64_t start = (y * width + rect.x0) * 4;
    // Stops at the first row that would run past the buffer, so the crop holds whole rows only.
    if (start + row_bytes > rgba.size()) break;
    out.insert(out.end(), rgba.begin() + static_cast<std::ptrdiff_t>(start),
               rgba.begin() + static_cast<std::ptrdiff_t>(start + row_bytes));
  }
  return out;
}

std::span<const std::uint8_t> selected_rgba(std::span<const std::uint8_t> rgba, std::uint64_t width,
                                            std::uint64_t height, const PixelRect& rect,
                                            PixelBytes& storage) {
  // A rectangle equal to the whole image returns the input span with no copy and leaves `storage`
  // untouched.
  if (rect.x0 == 0 && rect.y0 == 0 && rect.x1 == width && rect.y1 == height) return rgba;
  storage = crop_rgba(rgba, width, rect);
  return storage;
}

std::optional<RenderJobResult> run_render_job(RenderRequest request, const RenderProgressCallback& progress,
                                              const RenderJobOptions& options) {
  // Nothing has been done yet when the listener is gone, so there is nothing to release.
  if (!progress(fmt::format("{}: applying pre-render colors and effects...", request.label)))
    return std::nullopt;
  PixelBytes prepared = prepare_source(request);
  // Only the prepared pixels are read from here on; where the job held the last share of the
  // decoded image (the command line), its memory goes back before the conversion starts.
  request.source_rgba.reset();
  // Assigning an empty vector leaves it empty, even after prepare_source moved out of it, where it
  // would otherwise hold an unspecified state.
  request.owned_source_rgba = {};
  if (!progress(fmt::format("{}: building ANSI preview...", request.label))) return std::nullopt;

  RenderJobResult result;
  result.grid = convert_prepared(request, prepared, options.convert);
  if (options.draw_preview) result.preview_image = preview_to_color_image(result.grid);
  result.selection = request.selection;
  result.label = std::move(request.label);
  // `prepared` is moved only here, after the grid and preview are built, because the conversion's
  // span points into it.
  result.prepared_rgba = std::make_shared<const PixelBytes>(std::move(prepared));
  result.job_id = request.job_id;
  result.width = request.width;
  result.height = request.height;
  return result;
}

}  // namespace quib
