#include "quibgui/views/windows_slider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <imgui.h>
#include <imgui_internal.h>

#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"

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

float windows_slider_nudge_float(float value, float minimum, float maximum, int presses) {
  // A hundredth of the range per press, as the toolkit's sliders move under the keyboard.
  const float lo = std::min(minimum, maximum);
  const float hi = std::max(minimum, maximum);
  return std::clamp(value + static_cast<float>(presses) * ((hi - lo) / 100.0f), lo, hi);
}

std::uint64_t windows_slider_nudge_integer(std::uint64_t value, std::uint64_t minimum, std::uint64_t maximum,
                                           int presses, std::uint64_t type_max) {
  // One unit per press over ranges up to 100, a hundredth of the range (rounded) over longer ones.
  const std::uint64_t range = std::max(minimum, maximum) - std::min(minimum, maximum);
  const std::uint64_t unit = range <= 100 ? 1 : (range + 50) / 100;
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  const int steps = static_cast<int>(std::min<std::uint64_t>(unit, limit / 64)) * std::clamp(presses, -64, 64);
  return windows_slider_step_integer(value, minimum, maximum, steps, type_max);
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

// A key a focused slider used is hidden from every widget after it in the frame, and given back when the
// frame ends, so a held key goes on repeating. The context keeps what to give back.
constexpr ImGuiKey ARROWS[] = {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow};

ImGuiStorage& slider_storage() { return ImGui::GetCurrentContext()->Windows[0]->StateStorage; }
ImGuiID taken_key_slot(ImGuiKey key) { return ImHashData(&key, sizeof(key), ImHashStr("quib_windows_slider_taken")); }

void give_back_taken_keys(ImGuiContext* context, ImGuiContextHook*) {
  if (context->Windows.empty()) return;
  ImGuiStorage& storage = context->Windows[0]->StateStorage;
  for (const ImGuiKey key : ARROWS) {
    float* duration = storage.GetFloatRef(taken_key_slot(key), -1.0f);
    if (*duration < 0.0f) continue;
    const int index = context->IO.KeyMap[key];
    context->IO.KeysDown[index] = true;
    context->IO.KeysDownDuration[index] = *duration;
    *duration = -1.0f;
  }
}

void take_key(ImGuiKey key) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  static const ImGuiID hooked_slot = ImHashStr("quib_windows_slider_hooked");
  int* hooked = slider_storage().GetIntRef(hooked_slot, 0);
  if (*hooked == 0) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_EndFramePost;
    hook.Callback = give_back_taken_keys;
    ImGui::AddContextHook(&g, &hook);
    *hooked = 1;
  }
  const int index = ImGui::GetKeyIndex(key);
  slider_storage().SetFloat(taken_key_slot(key), g.IO.KeysDownDuration[index]);
  g.IO.KeysDown[index] = false;
  g.IO.KeysDownDuration[index] = -1.0f;
}

// Presses of `key` this frame (the first and the toolkit's repeats); taken from the widgets when counted.
int take_presses(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  if (index < 0) return 0;
  const ImGuiIO& io = ImGui::GetIO();
  const int presses = ImGui::GetKeyPressedAmount(index, io.KeyRepeatDelay, io.KeyRepeatRate);
  if (presses > 0) take_key(key);
  return presses;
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
  const bool focused = focused_slider() == id;
  frame_state_outline(ImGui::GetCurrentContext()->LastItemData.NavRect, ImGui::IsItemHovered(),
                      ImGui::IsItemActive() || focused, false, ImGui::GetStyle().FrameRounding);
  if (!focused) return changed;

  T stepped = value_;
  // Left and Right: the toolkit's own keyboard stepping of a slider.
  const int nudges = take_presses(ImGuiKey_RightArrow) - take_presses(ImGuiKey_LeftArrow);
  if (nudges != 0) {
    if constexpr (std::is_same_v<T, float>) {
      stepped = windows_slider_nudge_float(stepped, minimum_, maximum_, nudges);
    } else {
      stepped = static_cast<T>(
          windows_slider_nudge_integer(stepped, minimum_, maximum_, nudges, std::numeric_limits<T>::max()));
    }
  }
  // Up and Down: one point of the widget's width, or one unit.
  const int steps = take_presses(ImGuiKey_UpArrow) - take_presses(ImGuiKey_DownArrow);
  if (steps != 0) {
    if constexpr (std::is_same_v<T, float>) {
      const float width_points = ImGui::GetItemRectSize().x / interface_scale();
      stepped = windows_slider_step_float(stepped, minimum_, maximum_, steps, width_points);
    } else {
      stepped = static_cast<T>(windows_slider_step_integer(stepped, minimum_, maximum_, steps,
                                                           std::numeric_limits<T>::max()));
    }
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
