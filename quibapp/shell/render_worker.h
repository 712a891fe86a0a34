#pragma once
// The render worker: one detached thread that runs every request it receives, in order, to completion,
// and answers with the job's progress events and then its result.

#include <functional>
#include <optional>
#include <utility>

#include "quibapp/render_job/render_job.h"
#include "quibapp/shell/channel.h"
#include "quibapp/shell/render_protocol.h"

namespace quib {

// The work of one job; `run_render_job` in the application, something cheaper in tests. It reports
// its progress messages through the callback and stops when that returns false.
using RenderJob = std::function<std::optional<RenderJobResult>(RenderRequest, const RenderProgressCallback&)>;

// The real job: pre-render, crop, convert, raster.
RenderJob default_render_job();

using RenderRequestSender = Sender<RenderRequest>;
using RenderEventReceiver = Receiver<RenderEvent>;

// Runs requests until the request channel closes or an event can no longer be delivered.
void run_render_worker(Receiver<RenderRequest> requests, Sender<RenderEvent> events, const RenderJob& job);

// Starts the worker thread, detached, and returns the two ends the UI keeps.
std::pair<RenderRequestSender, RenderEventReceiver> start_render_worker(RenderJob job);

}  // namespace quib
