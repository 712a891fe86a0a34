/*
 * Turns a float selection in image pixels into a whole-pixel rectangle for render requests, and
 * formats that rectangle for the status line. Edges are clamped to the image, with min edges
 * rounded down and max edges rounded up, so a partly covered pixel is included.
 */
#include "quibapp/shell/selection.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quib {

namespace {

// Negative values become 0; the callers have already floored or ceiled the value.
std::uint64_t to_pixel(float v) { return v > 0.0f ? static_cast<std::uint64_t>(v) : 0; }

}  // namespace

std::optional<PixelRect> selection_to_pixels(const std::optional<RectF>& selection, std::uint64_t width,
                                             std::uint64_t height) {
  if (!selection || width == 0 || height == 0) return std::nullopt;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  std::uint64_t x0 = to_pixel(std::floor(std::clamp(selection->min.x, 0.0f, w)));
  std::uint64_t y0 = to_pixel(std::floor(std::clamp(selection->min.y, 0.0f, h)));
  std::uint64_t x1 = to_pixel(std::ceil(std::clamp(selection->max.x, 0.0f, w)));
  std::uint64_t y1 = to_pixel(std::ceil(std::clamp(selection->max.y, 0.0f, h)));
  // A click without a drag still converts the pixel under it.
  if (x1 <= x0) x1 = std::min(x0 + 1, width);
  if (y1 <= y0) y1 = std::min(y0 + 1, height);
  // Only an edge at the image size gets here: with width 10 and min.x 10, x0 is 10 and x1 stays
  // 10.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return PixelRect{std::min(x0, width - 1), std::min(y0, height - 1), std::min(x1, width), std::min(y1, height)};
}

std::string selection_text(const PixelRect& rect) {
  return fmt::format("Selection {}x{} @ {},{}", rect.x1 - rect.x0, rect.y1 - rect.y0, rect.x0, rect.y0);
}

}  // namespace quib
