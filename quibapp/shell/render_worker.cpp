/*
 * Runs render requests on a single detached thread. start_render_worker makes a request channel
 * and an event channel, gives the worker the receiving end of one and the sending end of the
 * other, and returns the remaining two ends. The worker takes requests in order and runs the job
 * with a callback that forwards each progress message as a RenderProgress. It then sends a
 * RenderFinished for any result, and stops when no request arrives or an event send fails.
 */
#include "quibapp/shell/render_worker.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace quib {

RenderJob default_render_job() {
  return [](RenderRequest request, const RenderProgressCallback& progress) {
    return run_render_job(std::move(request), progress);
  };
}

void run_render_worker(Receiver<RenderRequest> requests, Sender<RenderEvent> events, const RenderJob& job) {
  while (std::optional<RenderRequest> request = requests.receive()) {
    const std::uint64_t id = request->job_id;
    bool ui_gone = false;
    const RenderProgressCallback progress = [&](const std::string& message) {
      // A failed send means the event receiver is gone; the flag is read after the job returns so
      // the worker exits instead of taking the next request.
      ui_gone = !events.send(RenderProgress{id, message});
      return !ui_gone;
    };
    std::optional<RenderJobResult> result = job(std::move(*request), progress);
    // A result from a job stopped this way is dropped.
    if (ui_gone) return;
    if (result && !events.send(RenderFinished{std::move(*result)})) return;
  }
}

std::pair<RenderRequestSender, RenderEventReceiver> start_render_worker(RenderJob job) {
  auto [request_tx, request_rx] = make_channel<RenderRequest>();
  auto [event_tx, event_rx] = make_channel<RenderEvent>();
  try {
    std::thread(run_render_worker, std::move(request_rx), std::move(event_tx), std::move(job)).detach();
  } catch (const std::system_error&) {
    // Without its worker the application cannot convert anything.
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return {std::move(request_tx), std::move(event_rx)};
}

}  // namespace quib
