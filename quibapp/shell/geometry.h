#pragma once
// Points and rectangles of the interface, in points (or image pixels where stated).

namespace quib {

struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

struct RectF {
  Vec2f min;
  Vec2f max;

  Vec2f center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  friend bool operator==(const RectF&, const RectF&) = default;
};

}  // namespace quib
