/*
 * Checks the JSON form of the saved effect presets list. The writer's exact text for one preset is
 * compared, and the reader must rebuild the same list in the same order. The reader's error
 * messages, which give the path to the bad field, are checked, as is the writer's refusal of a
 * name that is not UTF-8. Both functions return a Result, whose error() holds the message.
 */
#include "quibapp/settings_json/saved_effect_presets_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quib {
namespace {

// This is the writer's exact output: two-space indents and one field per line in a fixed order.
// Floats always have a decimal point, the quotes in the name are escaped and the non-ASCII
// character is written as is.
constexpr std::string_view ONE_PRESET_TEXT = R"([
  {
    "name": "Ink \"A\" ░",
    "settings": {
      "box_blur": 0.0,
      "gaussian_blur": 0.0,
      "median_blur_radius": 1,
      "bilateral_strength": 0.6,
      "motion_blur": 0.0,
      "motion_blur_angle_deg": 0.0,
      "sharpen": 0.08,
      "unsharp_amount": 0.0,
      "edge_detect_mode": "None",
      "edge_detect_strength": 0.0,
      "emboss": 0.0,
      "toon_levels": 5,
      "toon_edge_strength": 0.82,
      "watercolor": 0.0,
      "pixelate_size": 0,
      "stipple": 0.0,
      "halftone": 0.0,
      "noise": 0.0,
      "film_grain": 0.0,
      "glitch": 0.0,
      "vignette": 0.0,
      "bloom": 0.0,
      "shadow_recovery": 0.08,
      "highlight_recovery": 0.1,
      "morphology": "None",
      "morphology_radius": 1
    }
  }
])";

TEST(SavedEffectPresetsJsonTest, WritesAndReadsTheList) {
  // The settings come from the toon_ink preset, so the expected text holds its values.
  const std::vector<SavedEffectsPreset> presets{{"Ink \"A\" ░", pre_render_effects_settings_from_preset("toon_ink")}};
  const Result<std::string> text = saved_effect_presets_to_json(presets);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text.value(), ONE_PRESET_TEXT);
  const auto back = saved_effect_presets_from_json(ONE_PRESET_TEXT);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), presets);
  // An empty list is written as a bare pair of brackets.
  EXPECT_EQ(saved_effect_presets_to_json({}).value(), "[]");
}

TEST(SavedEffectPresetsJsonTest, KeepsFileOrder) {
  // The names are out of alphabetical order and two differ only in case, so getting them back
  // unchanged shows the reader neither sorts nor merges them.
  std::vector<SavedEffectsPreset> presets{{"beta", {}}, {"Alpha", {}}, {"alpha", {}}};
  // One entry has a non-default setting, so the entries differ beyond their names.
  presets[1].settings.glitch = 0.5f;
  const auto back = saved_effect_presets_from_json(saved_effect_presets_to_json(presets).value());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), presets);
}

TEST(SavedEffectPresetsJsonTest, RejectsWhatIsNotAListOfCompletePresets) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Settings fields are required one by one: given only box_blur, the reader reports
  // gaussian_blur, the next field in the written order.
  const Case cases[] = {
      {R"({"name": "a"})", "invalid type: object, expected an array"},
      {R"([{"settings": {}}])", "missing field `name` in `[0]`"},
      {R"([{"name": "a"}])", "missing field `settings` in `[0]`"},
      {R"([{"name": "a", "settings": {"box_blur": 0.0}}])", "missing field `gaussian_blur` in `[0].settings`"},
      {R"([{"name": 5, "settings": {}}])", "invalid type for `[0].name`: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto presets = saved_effect_presets_from_json(c.text);
    ASSERT_FALSE(presets);
    EXPECT_EQ(presets.error(), c.message);
  }
}

TEST(SavedEffectPresetsJsonTest, ANameThatIsNotUtf8CannotBeWritten) {
  // The 0xff byte makes the name invalid UTF-8, and writing fails instead of producing text.
  const std::vector<SavedEffectsPreset> presets{{"bad\xff", {}}};
  const Result<std::string> text = saved_effect_presets_to_json(presets);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "`name` is not valid UTF-8");
}

}  // namespace
}  // namespace quib
