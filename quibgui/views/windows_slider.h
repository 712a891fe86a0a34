#pragma once
// The slider of every window: a horizontal track with its value and, after it, the label. A click or a
// drag gives it keyboard focus; while focused, Left and Right step it as the toolkit steps its sliders
// and Up and Down by one unit for integers, one point of widget width for floats.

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

// Left and Right: the toolkit's keyboard stepping (a hundredth of the range for floats; one unit for
// integer ranges up to 100, else a rounded hundredth of the range).
float windows_slider_nudge_float(float value, float minimum, float maximum, int presses);
std::uint64_t windows_slider_nudge_integer(std::uint64_t value, std::uint64_t minimum, std::uint64_t maximum,
                                           int presses, std::uint64_t type_max);

extern template class WindowsSlider<float>;
extern template class WindowsSlider<std::uint8_t>;
extern template class WindowsSlider<std::size_t>;

}  // namespace quib
