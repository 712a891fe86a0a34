#include "quibgui/views/windows_slider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <imgui.h>
#include <imgui_internal.h>

#include "quibgui/views/theme.h"

namespace quib {

float windows_slider_step_float(float value, float minimum, float maximum, int steps, float widget_width) {
  const float lo = std::min(minimum, maximum);
  const float hi = std::max(minimum, maximum);
  const float step = std::max(std::fabs(maximum - minimum) / std::max(widget_width, 1.0f), 2.220446049250313e-16f);
  return std::clamp(value + static_cast<float>(steps) * step, lo, hi);
}

std::uint64_t windows_slider_step_integer(std::uint64_t value, std::uint64_t minimum, std::uint64_t maximum,
                                          int steps, std::uint64_t type_max) {
  const std::uint64_t lo = std::min(minimum, maximum);
  const std::uint64_t hi = std::min(std::max(minimum, maximum), type_max);
  // Saturating, so a step past either end of the type cannot wrap around.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(steps < 0 ? -static_cast<std::int64_t>(steps) : steps);
  std::uint64_t moved = value;
  if (steps > 0) moved = value > std::numeric_limits<std::uint64_t>::max() - magnitude ? std::numeric_limits<std::uint64_t>::max() : value + magnitude;
  if (steps < 0) moved = value < magnitude ? 0 : value - magnitude;
  return std::clamp(moved, lo, std::max(lo, hi));
}

namespace {

template <class T>
constexpr ImGuiDataType data_type() {
  if constexpr (std::is_same_v<T, float>) return ImGuiDataType_Float;
  else if constexpr (std::is_same_v<T, std::uint8_t>) return ImGuiDataType_U8;
  else return ImGuiDataType_U64;
}

template <class T>
const char* value_format() {
  if constexpr (std::is_same_v<T, float>) return "%.3f";
  else if constexpr (std::is_same_v<T, std::uint8_t>) return "%u";
  else return "%llu";
}

// The slider holding the keyboard focus. Kept in the context itself (the state storage of its
// always-present fallback window), so separate contexts never share it.
ImGuiID& focused_slider() {
  static const ImGuiID key = ImHashStr("quib_windows_slider_focus");
  ImGuiContext& g = *ImGui::GetCurrentContext();
  return *reinterpret_cast<ImGuiID*>(g.Windows[0]->StateStorage.GetIntRef(key, 0));
}

// Up presses minus Down presses this frame.
int vertical_steps() {
  int steps = 0;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), true)) ++steps;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), true)) --steps;
  return steps;
}

}  // namespace

template <class T>
bool WindowsSlider<T>::show() {
  const T lo = std::min(minimum_, maximum_);
  const T hi = std::max(minimum_, maximum_);
  bool changed = false;
  // An out-of-range value is pulled in at once and reported, so the owner re-renders with it.
  if (!(value_ >= lo && value_ <= hi)) {
    value_ = value_ > hi ? hi : lo;
    changed = true;
  }
  changed |= ImGui::SliderScalar(label_.c_str(), data_type<T>(), &value_, &minimum_, &maximum_,
                                 show_value_ ? value_format<T>() : "", ImGuiSliderFlags_AlwaysClamp);
  const ImGuiID id = ImGui::GetItemID();
  if (ImGui::IsItemActivated()) {
    focused_slider() = id;
  } else if (focused_slider() == id && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsItemHovered()) {
    focused_slider() = 0;  // a click elsewhere takes the focus away
  }
  if (focused_slider() != id) return changed;

  const int steps = vertical_steps();
  if (steps == 0) return changed;
  T stepped;
  if constexpr (std::is_same_v<T, float>) {
    const float width_points = ImGui::GetItemRectSize().x / interface_scale();
    stepped = windows_slider_step_float(value_, minimum_, maximum_, steps, width_points);
  } else {
    stepped = static_cast<T>(windows_slider_step_integer(value_, minimum_, maximum_, steps,
                                                         std::numeric_limits<T>::max()));
  }
  if (stepped != value_) {
    value_ = stepped;
    changed = true;
  }
  return changed;
}

template class WindowsSlider<float>;
template class WindowsSlider<std::uint8_t>;
template class WindowsSlider<std::size_t>;

}  // namespace quib
