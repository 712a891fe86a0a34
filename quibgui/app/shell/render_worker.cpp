/*
 * Runs render requests on one background thread. Each request is pre-rendered by job.prepare,
 * cropped to its selection when there is one, and converted by job.build; two progress events
 * precede a RenderFinished event carrying the result. The worker ends when receive() yields
 * nothing or any send fails. The result also carries the full prepared image as a shared read-only
 * buffer, along with the selection and the source size.
 */
#include "quibgui/app/shell/render_worker.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace quib {

std::vector<std::uint8_t> crop_rgba(std::span<const std::uint8_t> rgba, std::uint64_t width, const PixelRect& rect) {
  assert(rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && rect.x1 <= width && "selections are built inside the image");
  // Rows are copied whole. For x from 2 to 5 in a 10-wide image, each row is 12 bytes, starting at
  // byte (y * 10 + 2) * 4.
  const std::uint64_t row_bytes = (rect.x1 - rect.x0) * 4;
  std::vector<std::uint8_t> out;
  out.reserve(row_bytes * (rect.y1 - rect.y0));
  for (std::uint64_t y = rect.y0; y < rect.y1; ++y) {
    const std::uint64_t start = (y * width + rect.x0) * 4;
    if (start + row_bytes > rgba.size()) break;  // a short buffer gives a short crop, which converts to the placeholder
    out.insert(out.end(), rgba.begin() + static_cast<std::ptrdiff_t>(start),
               rgba.begin() + static_cast<std::ptrdiff_t>(start + row_bytes));
  }
  return out;
}

namespace {

RenderedPreview build_for_request(const RenderJob& job, const RenderRequest& request,
                                  const std::vector<std::uint8_t>& prepared) {
  // Without a selection, the whole prepared image is converted at the request's own size.
  if (!request.selection) return job.build(request, request.width, request.height, prepared);
  const PixelRect& rect = *request.selection;
  // A zero-wide or zero-high selection still gives build a width and height of at least 1.
  const std::uint64_t crop_width = std::max<std::uint64_t>(1, rect.x1 - rect.x0);
  const std::uint64_t crop_height = std::max<std::uint64_t>(1, rect.y1 - rect.y0);
  const std::vector<std::uint8_t> cropped = crop_rgba(prepared, request.width, rect);
  return job.build(request, crop_width, crop_height, cropped);
}

}  // namespace

void run_render_worker(Receiver<RenderRequest> requests, Sender<RenderEvent> events, const RenderJob& job) {
  // An empty receive() ends the loop, so closing the request channel stops the worker.
  while (std::optional<RenderRequest> request = requests.receive()) {
    const std::uint64_t id = request->job_id;
    if (!events.send(RenderProgress{id, fmt::format("{}: applying pre-render colors and effects...", request->label)}))
      return;
    std::vector<std::uint8_t> prepared = job.prepare(*request);
    if (!events.send(RenderProgress{id, fmt::format("{}: building ANSI preview...", request->label)})) return;
    RenderedPreview preview = build_for_request(job, *request, prepared);

    RenderJobResult result;
    result.selection = request->selection;
    result.label = std::move(request->label);
    result.grid = std::move(preview.grid);
    result.preview_image = std::move(preview.preview_image);
    // The prepared pixels move into a shared const buffer, so the result can hand them on without
    // copying.
    result.prepared_rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(prepared));
    result.job_id = id;
    // The width and height are the source's, even when a selection was converted; the crop size is
    // not stored.
    result.width = request->width;
    result.height = request->height;
    // Let go of the settings copy and the shared buffers before waiting for the next request.
    request.reset();
    if (!events.send(RenderFinished{std::move(result)})) return;
  }
}

std::pair<RenderRequestSender, RenderEventReceiver> start_render_worker(RenderJob job) {
  auto [request_tx, request_rx] = make_channel<RenderRequest>();
  auto [event_tx, event_rx] = make_channel<RenderEvent>();
  try {
    // Detached, so nothing joins the thread; it runs until run_render_worker returns.
    std::thread(run_render_worker, std::move(request_rx), std::move(event_tx), std::move(job)).detach();
  } catch (const std::system_error&) {
    // Without its worker the application cannot convert anything.
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return {std::move(request_tx), std::move(event_rx)};
}

}  // namespace quib
