#pragma once
// The render worker: one detached thread that runs every request it receives, in order, to completion,
// and answers with two progress events and the finished result.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quibgui/app/shell/channel.h"
#include "quibgui/app/shell/render_protocol.h"

namespace quib {

// What a job produces once the whole image has been pre-rendered.
struct RenderedPreview {
  PreviewGrid grid;
  RgbaImage preview_image;
};

// The two stages of a job. `prepare` pre-renders the whole source (width x height x 4 bytes out);
// `build` converts the given pixels (the prepared image, or its crop to the selection) and draws
// the preview raster.
struct RenderJob {
  std::function<std::vector<std::uint8_t>(const RenderRequest&)> prepare;
  std::function<RenderedPreview(const RenderRequest&, std::uint64_t width, std::uint64_t height,
                                std::span<const std::uint8_t> pixels)>
      build;
};

using RenderRequestSender = Sender<RenderRequest>;
using RenderEventReceiver = Receiver<RenderEvent>;

// The pixels of `rect` copied row by row out of a width-wide RGBA image. The rectangle must lie
// inside the image (callers build it that way).
std::vector<std::uint8_t> crop_rgba(std::span<const std::uint8_t> rgba, std::uint64_t width, const PixelRect& rect);

// Runs requests until the request channel closes or an event can no longer be delivered.
void run_render_worker(Receiver<RenderRequest> requests, Sender<RenderEvent> events, const RenderJob& job);

// Starts the worker thread, detached, and returns the two ends the UI keeps.
std::pair<RenderRequestSender, RenderEventReceiver> start_render_worker(RenderJob job);

}  // namespace quib
