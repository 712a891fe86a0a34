#pragma once
// A render job that answers nothing, so the status line keeps the "{label}: queued." text of the
// last job a window queued while the tests look at it.

#include <optional>

#include "quibapp/shell/render_worker.h"

namespace quib::test {

inline RenderJob silent_render_job() {
  return [](RenderRequest, const RenderProgressCallback&) -> std::optional<RenderJobResult> {
    return std::nullopt;
  };
}

}  // namespace quib::test
