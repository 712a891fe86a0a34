/*
 * Pointer geometry for the source image view: screen points to image pixels, what a press on or
 * near the selection starts, and the selection's shape while dragging. start_selection_drag
 * records the press point, the drag kind and the selection as it was. drag_selection rebuilds the
 * selection from that snapshot and the current point, so repeated calls do not accumulate deltas.
 * hue_of_rgb gives the eyedropper's hue.
 */
#include "quibapp/shell/source_pointer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace quib {

Vec2f source_pos_to_image_pos(std::uint64_t width, std::uint64_t height, Vec2f point, Vec2f origin, float zoom) {
  // With origin (100,50), zoom 2 and point (140,70), the result is (20,10).
  return {std::clamp((point.x - origin.x) / zoom, 0.0f, static_cast<float>(width)),
          std::clamp((point.y - origin.y) / zoom, 0.0f, static_cast<float>(height))};
}

RectF clamp_rect_to_image(const RectF& rect, const RectF& bounds) {
  const auto clamp_x = [&](float x) { return std::clamp(x, bounds.min.x, bounds.max.x); };
  const auto clamp_y = [&](float y) { return std::clamp(y, bounds.min.y, bounds.max.y); };
  // Sorting first lets a drag that crosses over still give min <= max.
  return {{clamp_x(std::min(rect.min.x, rect.max.x)), clamp_y(std::min(rect.min.y, rect.max.y))},
          {clamp_x(std::max(rect.min.x, rect.max.x)), clamp_y(std::max(rect.min.y, rect.max.y))}};
}

// Zoom 2 gives 4 pixels; zoom 0.25 gives 32, capped to 16; any zoom below 0.1 counts as 0.1.
float selection_handle_radius(float zoom) { return std::clamp(8.0f / std::max(zoom, 0.1f), 2.0f, 16.0f); }

SelectionDrag start_selection_drag(const std::optional<RectF>& selection, Vec2f p, float zoom) {
  SelectionDrag drag;
  drag.press = p;
  if (selection) {
    const RectF& s = *selection;
    const float r = selection_handle_radius(zoom);
    const float mid_x = (s.min.x + s.max.x) * 0.5f;
    const float mid_y = (s.min.y + s.max.y) * 0.5f;
    // Corners before edges, so a small selection can still be resized by its corners.
    const std::array<std::pair<SelectionHandle, Vec2f>, 8> handles{{
        {SelectionHandle::TopLeft, s.min},
        {SelectionHandle::TopRight, {s.max.x, s.min.y}},
        {SelectionHandle::BottomLeft, {s.min.x, s.max.y}},
        {SelectionHandle::BottomRight, s.max},
        {SelectionHandle::Top, {mid_x, s.min.y}},
        {SelectionHandle::Bottom, {mid_x, s.max.y}},
        {SelectionHandle::Left, {s.min.x, mid_y}},
        {SelectionHandle::Right, {s.max.x, mid_y}},
    }};
    drag.rect_at_press = s;
    // The first handle within r wins, in the array's order.
    for (const auto& [handle, at] : handles) {
      if (std::hypot(p.x - at.x, p.y - at.y) <= r) {
        drag.kind = DragKind::Resize;
        drag.handle = handle;
        return drag;
      }
    }
    // The move area reaches half a radius past the edges: with r 4, a press 2 pixels outside still
    // moves the selection.
    const float grow = r / 2.0f;
    if (p.x >= s.min.x - grow && p.x <= s.max.x + grow && p.y >= s.min.y - grow && p.y <= s.max.y + grow) {
      drag.kind = DragKind::Move;
      drag.handle = SelectionHandle::Inside;
      return drag;
    }
  }
  // Anywhere else, a zero-size rectangle starts at p.
  drag.kind = DragKind::Create;
  drag.rect_at_press = RectF{p, p};
  return drag;
}

RectF drag_selection(const SelectionDrag& drag, Vec2f q, std::uint64_t width, std::uint64_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float dx = q.x - drag.press.x;
  const float dy = q.y - drag.press.y;
  // Always starts from the snapshot taken at the press, so the same q always gives the same
  // rectangle.
  RectF r = drag.rect_at_press;
  switch (drag.kind) {
    case DragKind::None:
      break;
    case DragKind::Create:
      // The corners may be in any order here; the final clamp sorts them.
      r = {drag.press, q};
      break;
    case DragKind::Move: {
      r = {{r.min.x + dx, r.min.y + dy}, {r.max.x + dx, r.max.y + dy}};
      // Slide back inside without changing the size.
      const auto shift = [](float& lo, float& hi, float limit) {
        // With width 100 and a moved selection spanning 80..110, hi exceeds 100, so lo becomes 70
        // and hi becomes 100, keeping the width of 30.
        if (lo < 0.0f) {
          hi -= lo;
          lo = 0.0f;
        }
        if (hi > limit) {
          lo -= hi - limit;
          hi = limit;
        }
      };
      shift(r.min.x, r.max.x, w);
      shift(r.min.y, r.max.y, h);
      break;
    }
    case DragKind::Resize: {
      const SelectionHandle hnd = drag.handle;
      // Each handle moves only its own edges: a corner moves one x edge and one y edge, and a side
      // handle moves one edge.
      if (hnd == SelectionHandle::TopLeft || hnd == SelectionHandle::BottomLeft || hnd == SelectionHandle::Left)
        r.min.x += dx;
      if (hnd == SelectionHandle::TopRight || hnd == SelectionHandle::BottomRight || hnd == SelectionHandle::Right)
        r.max.x += dx;
      if (hnd == SelectionHandle::TopLeft || hnd == SelectionHandle::TopRight || hnd == SelectionHandle::Top)
        r.min.y += dy;
      if (hnd == SelectionHandle::BottomLeft || hnd == SelectionHandle::BottomRight || hnd == SelectionHandle::Bottom)
        r.max.y += dy;
      break;
    }
  }
  // The clamp also sorts, so dragging the left edge past the right one swaps which edge is min.
  return clamp_rect_to_image(r, RectF{{0.0f, 0.0f}, {w, h}});
}

float hue_of_rgb(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  const float r = r8 / 255.0f;
  const float g = g8 / 255.0f;
  const float b = b8 / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float delta = max - min;
  const float e = std::numeric_limits<float>::epsilon();
  // Greys, where max equals min, have no hue and give 0.
  if (delta <= e) return 0.0f;
  float h = 0.0f;
  // The sector is chosen by which channel is max. For example, (255,128,0) has red as max:
  // (0.502-0)/1 = 0.502, times 60 gives a hue of about 30.1.
  if (std::fabs(max - r) <= e) {
    h = std::fmod((g - b) / delta, 6.0f);
    if (h < 0.0f) h += 6.0f;
  } else if (std::fabs(max - g) <= e) {
    h = (b - r) / delta + 2.0f;
  } else {
    h = (r - g) / delta + 4.0f;
  }
  float hue = std::fmod(h * 60.0f, 360.0f);
  if (hue < 0.0f) hue += 360.0f;
  return hue;
}

}  // namespace quib
