#pragma once
// The slider of every window: a horizontal track with its value and, after it, the label. A click or a
// drag gives it keyboard focus; while focused, Up and Down step it (one unit for integers, one point of
// track width for floats).

#include <cstddef>
#include <cstdint>
#include <string>

namespace quib {

template <class T>
class WindowsSlider {
 public:
  WindowsSlider(T& value, T minimum, T maximum) : value_(value), minimum_(minimum), maximum_(maximum) {}

  WindowsSlider& text(std::string label) {
    label_ = std::move(label);
    return *this;
  }
  WindowsSlider& show_value(bool show) {
    show_value_ = show;
    return *this;
  }

  // Draws the slider; true when the value changed (also when an out-of-range value was clamped).
  bool show();

 private:
  T& value_;
  T minimum_;
  T maximum_;
  std::string label_;
  bool show_value_ = true;
};

// Step arithmetic, kept apart from the drawing so it can be checked on its own.
float windows_slider_step_float(float value, float minimum, float maximum, int steps, float widget_width);
std::uint64_t windows_slider_step_integer(std::uint64_t value, std::uint64_t minimum, std::uint64_t maximum,
                                          int steps, std::uint64_t type_max);

extern template class WindowsSlider<float>;
extern template class WindowsSlider<std::uint8_t>;
extern template class WindowsSlider<std::size_t>;

}  // namespace quib
