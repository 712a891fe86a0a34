/*
 * Checks the JSON form of UiState: the exact text written for the defaults, and reading that fills
 * missing sizes with defaults, requires a single numeric version and leaves out-of-range sizes for
 * clamp_ui_state to bound.
 */
#include "quibapp/settings_json/ui_state.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(UiStateJsonTest, DefaultStateWritesTheDocumentedText) {
  EXPECT_EQ(ui_state_to_json(UiState{}).value(),
            "{\n  \"version\": 1,\n  \"interface_zoom_factor\": 1.0,\n  \"floating_panel_font_size\": 14.0\n}");
}

TEST(UiStateJsonTest, ReadingFillsSizesButRequiresTheVersion) {
  struct Case {
    const char* text;
    bool ok;
    UiState expected;  // after clamping
  };
  // Zoom 3.0 clamps to 1.75 and 0.1 to 0.85; a font size of 8 rises to 11 and 99.5 falls to 26. A
  // repeated key, a string where a number belongs, or a top-level array fails to read.
  const Case cases[] = {
      {R"({"version": 1})", true, {1, 1.0f, 14.0f}},
      {R"({"version": 2, "interface_zoom_factor": 1.2})", true, {2, 1.2f, 14.0f}},
      {R"({"version": 1, "interface_zoom_factor": 3.0})", true, {1, 1.75f, 14.0f}},
      {R"({"version": 1, "floating_panel_font_size": 8})", true, {1, 1.0f, 11.0f}},
      {R"({"version": 1, "interface_zoom_factor": 0.1, "floating_panel_font_size": 99.5})", true, {1, 0.85f, 26.0f}},
      {R"({"interface_zoom_factor": 1.2})", false, {}},
      {R"({"version": 1, "version": 1})", false, {}},
      {R"({"version": 1, "interface_zoom_factor": "big"})", false, {}},
      {R"([])", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<UiState> state = ui_state_from_json(c.text);
    ASSERT_EQ(state.has_value(), c.ok);
    if (state) {
      EXPECT_EQ(clamp_ui_state(state.value()), c.expected);
    }
  }
  EXPECT_EQ(ui_state_from_json(R"({"interface_zoom_factor": 1.2})").error(), "missing field `version`");
}

}  // namespace
}  // namespace quib
