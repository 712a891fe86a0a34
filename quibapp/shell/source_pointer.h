#pragma once
// What the pointer does on the source image: selection dragging with handles, and the eyedropper's
// hue. Coordinates are image pixels unless named otherwise.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quibapp/shell/geometry.h"
#include "quibapp/shell/selection.h"

namespace quib {

// A screen point (points) over an image drawn at `origin` with `zoom` points per pixel, in pixels,
// clamped to the image.
Vec2f source_pos_to_image_pos(std::uint64_t width, std::uint64_t height, Vec2f point, Vec2f origin, float zoom);

// Corners sorted into min and max, then clamped into `bounds`.
RectF clamp_rect_to_image(const RectF& rect, const RectF& bounds);

// How near a handle the pointer must be: 8 points at the current zoom, between 2 and 16 pixels.
float selection_handle_radius(float zoom);

// The drag a primary press at `p` starts on an existing selection (or on none).
SelectionDrag start_selection_drag(const std::optional<RectF>& selection, Vec2f p, float zoom);

// The selection while the pointer is at `q` during `drag`, inside a width x height image.
RectF drag_selection(const SelectionDrag& drag, Vec2f q, std::uint64_t width, std::uint64_t height);

// Hue in degrees [0, 360) of an 8-bit colour; 0 for greys.
float hue_of_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace quib
