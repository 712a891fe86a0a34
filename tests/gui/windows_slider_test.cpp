/*
 * Drives the WindowsSlider widget through SliderBench, which rebuilds the slider each frame from
 * its value and bounds, so only the value and the harness's input state carry from one frame to
 * the next. A test first clicks the track to give the slider focus and then presses arrow keys one
 * frame at a time. Up and down step by the range over the widget's width, left and right by a
 * hundredth of the range, rounded for integers, and every step stays inside the bounds. The arrow
 * presses the slider counts are hidden from later widgets, and the two step functions are checked
 * directly for saturation and zero-width ranges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "imgui_harness.h"
#include "quibgui/views/windows_slider.h"

namespace quib {
namespace {

using testing::ImGuiHarness;

// One slider alone in a window, laid out so the whole widget (track, value and label) has a chosen
// width; records its rectangle and whether it reported a change.
template <class T>
struct SliderBench {
  SliderBench(T initial, T lo, T hi) : value(initial), minimum(lo), maximum(hi) {}

  void frame() {
    ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 200));
      ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetNextItemWidth(track_width);
      changed = WindowsSlider<T>(value, minimum, maximum).text("Scale").show();
      rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ImGui::End();
    });
  }

  // Adjusts the track so the whole widget is `width` points wide.
  void fit_whole_width(float width) {
    frame();
    // The label and the value do not change with the track, so the width difference carries over
    // directly: a whole widget of 160 on a 100 track becomes 180 with a track of 120.
    track_width += width - rect.GetWidth();
    frame();
  }

  // Clicks at a point of the track, which focuses the slider (and moves it there).
  void click_track(float fraction) {
    // Taken from the left edge of the widget's rectangle, so the point is only on the track if the
    // track starts there.
    const ImVec2 at(rect.Min.x + track_width * fraction, rect.GetCenter().y);
    ui.mouse_move(at);
    // One frame to hover, one to press and one to release, so the slider gets focus and ends
    // without a held button.
    frame();
    ui.mouse_button(true);
    frame();
    ui.mouse_button(false);
    frame();
  }

  // Presses a key for one frame; reports whether that frame changed the value.
  bool press(int key) {
    ui.key(key, true);
    frame();
    // Read from the frame where the key is down; the release frame afterwards resets `changed`.
    const bool reported = changed;
    ui.key(key, false);
    frame();
    return reported;
  }

  ImGuiHarness ui;
  T value;
  T minimum;
  T maximum;
  float track_width = 100.0f;
  bool changed = false;
  ImRect rect;
};

TEST(WindowsSlider, UpStepsAFloatByTheRangeOverTheWidgetWidth) {
  SliderBench<float> bench(1.0f, 0.85f, 1.75f);
  bench.fit_whole_width(180.0f);
  ASSERT_FLOAT_EQ(bench.rect.GetWidth(), 180.0f);
  bench.click_track(0.25f);
  const float before = bench.value;
  EXPECT_TRUE(bench.press(testing::KEY_UP));
  // A range of 1.75 - 0.85 = 0.9 over 180 points gives a step of 0.005.
  EXPECT_NEAR(bench.value - before, 0.005f, 1e-6f);
  EXPECT_TRUE(bench.press(testing::KEY_DOWN));
  EXPECT_NEAR(bench.value, before, 1e-6f);
}

TEST(WindowsSlider, KeysDoNothingWithoutFocus) {
  SliderBench<float> bench(1.0f, 0.85f, 1.75f);
  bench.frame();
  // Without a click the slider has no focus, so the key changes nothing and is not reported.
  EXPECT_FALSE(bench.press(testing::KEY_UP));
  EXPECT_EQ(bench.value, 1.0f);
}

TEST(WindowsSlider, AnIntegerAtItsMaximumStaysAndReportsNoChange) {
  SliderBench<std::size_t> bench(40, 1, 500);
  bench.frame();
  // A click at the far end of the track puts the value on its maximum.
  bench.click_track(0.999f);
  ASSERT_EQ(bench.value, 500u);
  EXPECT_FALSE(bench.press(testing::KEY_UP));
  EXPECT_EQ(bench.value, 500u);
  EXPECT_TRUE(bench.press(testing::KEY_DOWN));
  EXPECT_EQ(bench.value, 499u);
}

TEST(WindowsSlider, AByteAtItsMinimumStays) {
  SliderBench<std::uint8_t> bench(0, 0, 255);
  bench.frame();
  bench.click_track(0.0f);
  ASSERT_EQ(bench.value, 0u);
  EXPECT_FALSE(bench.press(testing::KEY_DOWN));
  EXPECT_EQ(bench.value, 0u);
  EXPECT_TRUE(bench.press(testing::KEY_UP));
  EXPECT_EQ(bench.value, 1u);
}

TEST(WindowsSlider, AValueOutsideTheRangeIsClampedAndReported) {
  SliderBench<float> bench(3.0f, 0.85f, 1.75f);
  bench.frame();
  // The first frame clamps 3 to 1.75 and reports a change; the next frame finds the value already
  // in range.
  EXPECT_TRUE(bench.changed);
  EXPECT_EQ(bench.value, 1.75f);
  bench.frame();
  EXPECT_FALSE(bench.changed);
}

TEST(WindowsSlider, LeftAndRightStepAsTheToolkitsSlidersDo) {
  SliderBench<float> floats(1.0f, 0.85f, 1.75f);
  floats.frame();
  floats.click_track(0.5f);
  const float before = floats.value;
  EXPECT_TRUE(floats.press(testing::KEY_RIGHT));
  // 0.9 / 100 = 0.009.
  EXPECT_NEAR(floats.value - before, 0.009f, 1e-6f) << "a hundredth of the range";
  EXPECT_TRUE(floats.press(testing::KEY_LEFT));
  EXPECT_NEAR(floats.value, before, 1e-6f);

  SliderBench<std::uint8_t> percent(50, 0, 100);
  percent.frame();
  percent.click_track(0.5f);
  const std::uint8_t at = percent.value;
  EXPECT_TRUE(percent.press(testing::KEY_RIGHT));
  EXPECT_EQ(percent.value, at + 1) << "one unit over a range of 100";

  SliderBench<std::size_t> columns(80, 1, 500);
  columns.frame();
  columns.click_track(0.5f);
  const std::size_t from = columns.value;
  EXPECT_TRUE(columns.press(testing::KEY_LEFT));
  // 499 / 100 = 4.99, which rounds to a step of 5.
  EXPECT_EQ(columns.value, from - 5) << "a rounded hundredth of 1..500";
}

// A widget after the slider in the same frame, reading the arrow keys the way the toolkit's widgets do.
TEST(WindowsSlider, CountedArrowKeysAreHiddenFromLaterWidgetsButKeepRepeating) {
  SliderBench<std::size_t> bench(40, 1, 500);
  bench.frame();
  bench.click_track(0.5f);
  const std::size_t start = bench.value;
  int seen_after = 0;
  const auto frame_with_reader = [&] {
    bench.ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 200));
      ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetNextItemWidth(bench.track_width);
      WindowsSlider<std::size_t>(bench.value, bench.minimum, bench.maximum).text("Scale").show();
      ImGui::End();
      // Read after the slider in the same frame, with repeat allowed, so any arrow press the
      // slider let through would be counted.
      for (int key : {testing::KEY_UP, testing::KEY_DOWN, testing::KEY_LEFT, testing::KEY_RIGHT})
        seen_after += ImGui::IsKeyPressed(key, true) ? 1 : 0;
    });
  };
  bench.ui.key(testing::KEY_UP, true);
  // Held for two seconds of frames: the first press and the toolkit's repeats all step it.
  for (int i = 0; i < 120; ++i) frame_with_reader();
  bench.ui.key(testing::KEY_UP, false);
  frame_with_reader();
  EXPECT_EQ(seen_after, 0) << "no widget after the slider saw an arrow press";
  const ImGuiIO& io = ImGui::GetIO();
  // One step for the first press, then the repeats over the 119 frames after it, taking each frame
  // as 1/60 second.
  const int expected = 1 + ImGui::CalcTypematicRepeatAmount(0.0f, 119.0f / 60.0f, io.KeyRepeatDelay, io.KeyRepeatRate);
  EXPECT_GT(expected, 10);
  // A margin of one allows for a repeat that falls on a frame boundary.
  EXPECT_NEAR(static_cast<double>(bench.value - start), static_cast<double>(expected), 1.0);
}

TEST(WindowsSliderStep, IntegerStepsSaturateInsteadOfWrapping) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // The last argument caps the result: a step of 5 from one below the 64-bit maximum stops at the
  // maximum instead of wrapping to 0.
  EXPECT_EQ(windows_slider_step_integer(top - 1, 0, top, 5, top), top);
  // 2 - 5 would go below zero, so the result stops at the lower bound, 0.
  EXPECT_EQ(windows_slider_step_integer(2, 0, 10, -5, top), 0u);
  EXPECT_EQ(windows_slider_step_integer(250, 0, 1000, 20, 255), 255u) << "a byte never passes 255";
  // With the bounds given as 10 and 1, a step of 1 from 5 still lands inside them, at 6.
  EXPECT_EQ(windows_slider_step_integer(5, 10, 1, 1, top), 6u) << "a reversed range still bounds the value";
}

TEST(WindowsSliderStep, FloatStepHasAFloorForZeroRanges) {
  // A range of zero width leaves the value where it is, however many steps are taken.
  EXPECT_EQ(windows_slider_step_float(0.5f, 0.5f, 0.5f, 3, 100.0f), 0.5f);
  // With a width of zero counted as one, the two steps from 0 reach the top of the range, 10.
  EXPECT_FLOAT_EQ(windows_slider_step_float(0.0f, 0.0f, 10.0f, 2, 0.0f), 10.0f) << "width below one counts as one";
}

}  // namespace
}  // namespace quib
