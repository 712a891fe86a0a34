#pragma once
// The events the render worker sends back to the UI thread. Requests and results are the render
// job's own records.

#include <cstdint>
#include <string>
#include <variant>

#include "quibapp/render_job/render_request.h"

namespace quib {

struct RenderProgress {
  std::uint64_t job_id = 0;
  std::string message;
};

struct RenderFinished {
  RenderJobResult result;
};

using RenderEvent = std::variant<RenderProgress, RenderFinished>;

}  // namespace quib
