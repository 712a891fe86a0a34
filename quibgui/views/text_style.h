#pragma once
// Text styles of the tool windows, menus and popups, derived from the tool-window font size.

#include <imgui.h>

#include "quibgui/views/font_library.h"

namespace quib {

struct TextStyleSizes {
  float heading = 20.0f;
  float body = 14.0f;
  float button = 14.0f;
  float monospace = 13.0f;
  float small = 12.0f;

  friend bool operator==(const TextStyleSizes&, const TextStyleSizes&) = default;
};

// Heading s + 6, body and buttons s, monospace max(s - 1, 10), small max(s - 2, 9), s clamped to 11..26.
TextStyleSizes floating_text_sizes(float size);

struct TextStyle {
  ImFont* heading = nullptr;
  ImFont* body = nullptr;
  ImFont* monospace = nullptr;
  ImFont* small = nullptr;
};

TextStyle text_style_for(const FontLibrary& fonts, const TextStyleSizes& sizes);

// Makes the floating text style current: pushes its body font until the matching pop.
class FloatingTextScope {
 public:
  FloatingTextScope(const FontLibrary& fonts, float size);
  ~FloatingTextScope();
  FloatingTextScope(const FloatingTextScope&) = delete;
  FloatingTextScope& operator=(const FloatingTextScope&) = delete;

  const TextStyle& style() const { return style_; }

 private:
  TextStyle style_;
};

}  // namespace quib
