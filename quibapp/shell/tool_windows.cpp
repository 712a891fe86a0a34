/*
 * Computes where a tool window first opens: centred over the main window's outer frame, or over
 * its inner area when the frame is unknown, shifted by an offset and kept on the monitor when its
 * size is known.
 */
#include "quibapp/shell/tool_windows.h"

#include <algorithm>

namespace quib {

std::optional<Vec2f> spawn_position_over_main(const MainWindowGeometry& main, Vec2f size, Vec2f offset) {
  const std::optional<RectF>& rect = main.outer ? main.outer : main.inner;
  if (!rect) return std::nullopt;
  const Vec2f centre = rect->center();
  Vec2f pos{centre.x - size.x / 2.0f + offset.x, centre.y - size.y / 2.0f + offset.y};
  if (main.monitor_size) {
    // max with 0 pins a window larger than the monitor at 0.
    pos.x = std::clamp(pos.x, 0.0f, std::max(main.monitor_size->x - size.x, 0.0f));
    pos.y = std::clamp(pos.y, 0.0f, std::max(main.monitor_size->y - size.y, 0.0f));
  }
  return pos;
}

}  // namespace quib
