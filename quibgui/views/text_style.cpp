/*
 * Derives all text sizes of the tool windows from one base size and looks up the matching fonts in
 * the font library. FloatingTextScope builds that style for a given size, pushes its body font on
 * construction and pops it on destruction.
 */
#include "quibgui/views/text_style.h"

#include <algorithm>

namespace quib {

TextStyleSizes floating_text_sizes(float size) {
  const float s = std::clamp(size, 11.0f, 26.0f);
  // For a size of 14 this gives heading 20, body and button 14, monospace 13 and small 12. A size
  // of 8 is clamped to 11, giving 17, 11, 11, 10 and 9.
  return {s + 6.0f, s, s, std::max(s - 1.0f, 10.0f), std::max(s - 2.0f, 9.0f)};
}

TextStyle text_style_for(const FontLibrary& fonts, const TextStyleSizes& sizes) {
  // The button size has no font slot here. Heading, body and small are proportional, and only the
  // monospace slot uses the monospace family.
  return {fonts.get({FontFamily::Proportional, sizes.heading}), fonts.get({FontFamily::Proportional, sizes.body}),
          fonts.get({FontFamily::Monospace, sizes.monospace}), fonts.get({FontFamily::Proportional, sizes.small})};
}

FloatingTextScope::FloatingTextScope(const FontLibrary& fonts, float size)
    : style_(text_style_for(fonts, floating_text_sizes(size))) {
  ImGui::PushFont(style_.body);
}

FloatingTextScope::~FloatingTextScope() { ImGui::PopFont(); }

}  // namespace quib
