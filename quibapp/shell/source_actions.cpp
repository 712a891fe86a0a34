/*
 * Source-image pointer actions of QuibApp: the eyedropper, which turns a clicked pixel's hue into
 * a pre-render colour setting, and the ends of selection editing. Each action that changes
 * settings or the selection queues a render job so the preview follows. The eyedropper is armed
 * through pick_target and disarms itself after one sample.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quibapp/shell/quib_app.h"
#include "quibapp/shell/source_pointer.h"

namespace quib {

// Returns an empty string for None.
std::string_view pick_target_label(PickTarget target) {
  switch (target) {
    case PickTarget::MaskColor: return "mask color";
    case PickTarget::ReplaceSourceColor: return "replace source color";
    case PickTarget::ReplaceTargetColor: return "replace target color";
    case PickTarget::None: break;
  }
  return "";
}

void QuibApp::sample_source_color(Vec2f image_pos) {
  // Prefers the prepared pixels, otherwise the decoded source; both are indexed with source_size's
  // width.
  const SharedRgba& pixels = prepared_rgba ? prepared_rgba : source_rgba;
  if (!source_size || source_size->width == 0 || source_size->height == 0 || !pixels) {
    status = "Could not sample that source pixel.";
    return;
  }
  // Floors the position and clamps it to the last pixel, so x equal to the width samples column
  // width - 1.
  const auto clamp_index = [](float v, std::uint64_t size) {
    const float f = std::floor(v);
    return f > 0.0f ? std::min(static_cast<std::uint64_t>(f), size - 1) : std::uint64_t{0};
  };
  const std::uint64_t px = clamp_index(image_pos.x, source_size->width);
  const std::uint64_t py = clamp_index(image_pos.y, source_size->height);
  // Four bytes per pixel, row by row: pixel (2,1) in a 10-wide image starts at (1*10+2)*4 = 48.
  const std::uint64_t offset = (py * source_size->width + px) * 4;
  if (offset + 3 > pixels->size()) {
    status = "Could not sample that source pixel.";
    return;
  }
  const std::uint8_t r = (*pixels)[offset];
  const std::uint8_t g = (*pixels)[offset + 1];
  const std::uint8_t b = (*pixels)[offset + 2];
  const float hue = hue_of_rgb(r, g, b);
  PreRenderColorSettings& colors = settings.pre_render_colors;
  switch (pick_target) {
    case PickTarget::MaskColor:
      colors.color_mask_hue_deg = hue;
      colors.color_mask_enabled = true;
      break;
    case PickTarget::ReplaceSourceColor:
      colors.color_replace_from_hue_deg = hue;
      colors.color_replace_enabled = true;
      break;
    case PickTarget::ReplaceTargetColor:
      colors.color_replace_to_hue_deg = hue;
      colors.color_replace_enabled = true;
      break;
    // When unarmed, nothing is set, the status is untouched and no job is queued.
    case PickTarget::None:
      return;
  }
  // The report is replaced by the queued message at once; it stays for a caller without an image.
  const float max = std::max({r, g, b}) / 255.0f;
  const float delta = max - std::min({r, g, b}) / 255.0f;
  // A max this small (black) gets saturation 0 instead of a division by zero.
  const float saturation = max <= 1.1920929e-7f ? 0.0f : std::min(delta / max, 1.0f);
  const std::string_view label = pick_target_label(pick_target);
  // Below 5% saturation the report calls the pixel near-gray, since its hue says little about its
  // colour.
  status = saturation < 0.05f
               ? fmt::format("Sampled near-gray pixel at {},{} for {}: RGB {},{},{} -> hue {:.0f}°.", px, py, label, r,
                             g, b, hue)
               : fmt::format("Sampled {} at {},{}: RGB {},{},{} -> hue {:.0f}°.", label, px, py, r, g, b, hue);
  // Disarmed before queuing, so the next click on the image does not sample again.
  pick_target = PickTarget::None;
  queue_render_job("Sampling source color");
}

void QuibApp::clear_selection() {
  selection.reset();
  // The drag goes back to None along with the selection.
  drag = SelectionDrag{};
  queue_render_job("Clearing selection");
}

void QuibApp::finish_selection_drag() {
  drag = SelectionDrag{};
  queue_render_job("Updating selection");
}

}  // namespace quib
