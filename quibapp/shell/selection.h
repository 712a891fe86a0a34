#pragma once
// The source-image selection: its editing state and its integer form for render requests.

#include <cstdint>
#include <optional>
#include <string>

#include "quibapp/shell/geometry.h"
#include "quibapp/shell/render_protocol.h"

namespace quib {

enum class DragKind { None, Create, Move, Resize };

enum class SelectionHandle { Inside, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

struct SelectionDrag {
  DragKind kind = DragKind::None;
  SelectionHandle handle = SelectionHandle::Inside;
  Vec2f press;           // image pixels
  RectF rect_at_press;   // the selection when the button went down
};

// The selection (image pixels, min <= max) as whole pixels inside a width x height image; absent
// without a selection or when it sits on the image's right or bottom edge.
std::optional<PixelRect> selection_to_pixels(const std::optional<RectF>& selection, std::uint64_t width,
                                             std::uint64_t height);

// "Selection {}x{} @ {},{}" for a pixel selection.
std::string selection_text(const PixelRect& rect);

}  // namespace quib
