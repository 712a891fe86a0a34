// The Conversion Controls, Render Styles and Postrender windows driven through real frames of the
// application: pointer clicks on their widgets and the keys that step a focused slider.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "imgui_harness.h"
#include "quibcore/model/output_target.h"
#include "quibapp/shell/quib_app.h"
#include "tests/app/shell_test_support.h"
#include "tool_window_test_support.h"

namespace quib {
namespace {

using testing::ImGuiHarness;

// Each test builds one application and drives its tool windows through the harness. Widgets are
// found by id path in the window's scroll area and clicked at their screen position.
struct ToolWindowBodies : ::testing::Test {
  ToolWindowBodies() : app(QuibAppStartup{{}, std::nullopt, test::silent_render_job()}) {}

  // An 8 x 8 source with every byte 120. The tests that expect a queued job call this first; the
  // Mode 4 profile test checks only settings and status, and runs without one.
  void load_source() {
    app.source_rgba = std::make_shared<const PixelBytes>(8 * 8 * 4, 120);
    app.source_size = ImageSize{8, 8};
  }

  // Opens one window and lets it settle; returns its scroll area.
  ImGuiWindow* open(ToolWindow window) {
    // Two frames pass before the scroll area is looked up. Tests that check a clamp on first draw
    // read the settings after both frames.
    app.open_or_focus(window, ui.view.main_geometry);
    ui.app_frame(app);
    ui.app_frame(app);
    return scroll_area(window);
  }

  static ImGuiWindow* scroll_area(ToolWindow window) {
    const ToolWindowTraits& window_info = tool_window_traits(window);
    ImGuiWindow* parent = testing::find_tool_window(window_info);
    if (parent == nullptr) return nullptr;
    // The scroll child's name starts with the tool window's name, a slash, the window's scroll id
    // and an underscore. Only that prefix is compared, and the child must also have the tool
    // window as its parent. Null when either window is missing.
    const std::string prefix = std::string(parent->Name) + "/" + std::string(window_info.scroll_id) + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->ParentWindow == parent && std::string(w->Name).rfind(prefix, 0) == 0) return w;
    return nullptr;
  }

  // Clicks the widget with the given id path inside a window; false when it is not on screen.
  bool click(ImGuiWindow* window, std::initializer_list<std::variant<const char*, int>> path) {
    // The id comes from the window and the path. The search is limited to the window's rectangle.
    const std::optional<ImVec2> at =
        ui.find_item(app, ImGuiHarness::item_id(window, path), window->Rect(), 4.0f);
    if (!at) return false;
    ui.click(app, *at);
    return true;
  }

  // Clicks a combo and returns its list once the list has its size.
  ImGuiWindow* open_list(ImGuiWindow* window, const char* combo) {
    // One more frame after the click so the list has its size, then the topmost popup is taken as
    // the list.
    if (!click(window, {combo})) return nullptr;
    ui.app_frame(app);
    return testing::top_popup_window();
  }

  // Opens a window and picks an entry of its "Preset" combo; the window's scroll area, or null when
  // something was not on screen.
  ImGuiWindow* choose_preset(ToolWindow window, std::initializer_list<std::variant<const char*, int>> entry) {
    ImGuiWindow* scroll = open(window);
    if (scroll == nullptr) return nullptr;
    ImGuiWindow* list = open_list(scroll, "Preset");
    // Null when the combo, its list or the entry was not found, so callers can assert on a single
    // pointer.
    return list != nullptr && click(list, entry) ? scroll : nullptr;
  }

  // Presses a key once over two frames.
  void press(int key) {
    // Key down on one frame and up on the next, so the focused widget sees exactly one press.
    ui.key(key, true);
    ui.app_frame(app);
    ui.key(key, false);
    ui.app_frame(app);
  }

  ImGuiHarness ui;
  QuibApp app;
};

// Both values lie outside their range; the first draw clamps them to 1 and 0 and queues a job. A
// job id of 1 after two frames shows that the second frame found nothing left to change.
TEST_F(ToolWindowBodies, RenderStylesClampsAProfileValueOnFirstDrawAndQueuesAJob) {
  load_source();
  app.settings.render_style.outline_priority = 1.7f;
  app.settings.render_style.halfblock_curve_bias = -0.2f;
  open(ToolWindow::RenderStyles);
  EXPECT_EQ(app.settings.render_style.outline_priority, 1.0f);
  EXPECT_EQ(app.settings.render_style.halfblock_curve_bias, 0.0f);
  EXPECT_EQ(app.status, "Applying render style: queued.");
  EXPECT_EQ(app.next_job_id, 1u) << "only the first frame had something to clamp";
}

TEST_F(ToolWindowBodies, RenderStylesPresetComboSetsAllSixWeights) {
  load_source();
  ASSERT_NE(choose_preset(ToolWindow::RenderStyles, {"toon_face", "Toon Face"}), nullptr);
  EXPECT_EQ(app.settings.render_style, render_style_settings_from_preset("toon_face"));
  EXPECT_EQ(app.status, "Applying render style: queued.");
}

TEST_F(ToolWindowBodies, UpOnAFocusedRenderStyleSliderQueuesARender) {
  load_source();
  ImGuiWindow* scroll = open(ToolWindow::RenderStyles);
  ASSERT_NE(scroll, nullptr);
  // The click focuses the slider. The status is cleared so the next check sees only what the key
  // press queued.
  ASSERT_TRUE(click(scroll, {"safe_color_pairs", "Safe Color Pairs"}));
  app.status.clear();
  const float before = app.settings.render_style.safe_color_pairs;
  press(testing::KEY_UP);
  EXPECT_GT(app.settings.render_style.safe_color_pairs, before);
  EXPECT_EQ(app.status, "Applying render style: queued.");
  // The outline priority still holds the classic_scene_clean preset's value, so the key moved only
  // the focused slider.
  EXPECT_EQ(app.settings.render_style.outline_priority,
            render_style_settings_from_preset("classic_scene_clean").outline_priority);
}

TEST_F(ToolWindowBodies, PostrenderSlidersDoNotMoveWhileDisabled) {
  load_source();
  ImGuiWindow* scroll = open(ToolWindow::PostRender);
  ASSERT_NE(scroll, nullptr);
  ASSERT_FALSE(app.settings.post_render.enabled);
  // The click's result is not asserted. The test checks only that a key press on the disabled
  // window changes nothing and queues nothing.
  click(scroll, {"focus_boost", "Focus Boost"});
  press(testing::KEY_UP);
  EXPECT_EQ(app.settings.post_render, PostRenderSettings{});
  EXPECT_EQ(app.next_job_id, 0u);
}

TEST_F(ToolWindowBodies, PostrenderClampsEvenWhileDisabled) {
  load_source();
  // Postrender stays disabled here, yet 3.0 is still clamped to 1.0 on first draw and a job is
  // queued for it.
  app.settings.post_render.contrast_push = 3.0f;
  open(ToolWindow::PostRender);
  EXPECT_EQ(app.settings.post_render.contrast_push, 1.0f);
  EXPECT_EQ(app.status, "Applying postrender: queued.");
}

TEST_F(ToolWindowBodies, PostrenderPresetTurnsItOnAndAFocusedSliderStepsIt) {
  load_source();
  ImGuiWindow* scroll = choose_preset(ToolWindow::PostRender, {"clean_contrast", "Clean Contrast"});
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(app.settings.post_render, post_render_settings_from_preset("clean_contrast"));
  EXPECT_TRUE(app.settings.post_render.enabled);
  EXPECT_EQ(app.status, "Applying postrender: queued.");
  ASSERT_TRUE(click(scroll, {"focus_boost", "Focus Boost"}));
  app.status.clear();
  const float before = app.settings.post_render.focus_boost;
  press(testing::KEY_UP);
  EXPECT_GT(app.settings.post_render.focus_boost, before);
  // Once one weight leaves the preset's values, the name falls back to "Custom".
  EXPECT_EQ(current_post_render_name(app.settings.post_render), "Custom");
  EXPECT_EQ(app.status, "Applying postrender: queued.");
}

TEST_F(ToolWindowBodies, ChoosingMode4OnDosAnsiSwitchesToXbinAndSaysSo) {
  // Profile index 0 is the starting target. Picking Mode 4 forces index 4 with iCE on and 256
  // colours off.
  set_output_profile(app.settings, app.output_profile_index, 0);
  ImGuiWindow* scroll = open(ToolWindow::ConversionControls);
  ASSERT_NE(scroll, nullptr);
  // The path is the radio's index, then its label.
  ASSERT_TRUE(click(scroll, {3, "Mode 4"}));
  EXPECT_EQ(app.settings.mode, ConversionMode::XbinFont);
  EXPECT_EQ(app.output_profile_index, 4u);
  EXPECT_TRUE(app.settings.use_ice);
  EXPECT_FALSE(app.settings.use_ansi_256);
  EXPECT_EQ(app.status, "Mode 4 uses the XBIN target with a protected custom font bank.");
  ASSERT_TRUE(click(scroll, {0, "Mode 1"}));
  EXPECT_EQ(app.settings.mode, ConversionMode::GeometricScan);
  // Going back to Mode 1 does not restore the earlier profile.
  EXPECT_EQ(app.output_profile_index, 4u) << "leaving Mode 4 keeps XBIN";
}

TEST_F(ToolWindowBodies, ColumnsAndRowsOutsideTheLimitsBecome1And500) {
  load_source();
  // A column count of 0 becomes 1 and 900 rows becomes 500 on the first draw.
  app.settings.columns = 0;
  app.settings.rows = 900;
  app.settings.auto_rows = false;
  open(ToolWindow::ConversionControls);
  EXPECT_EQ(app.settings.columns, 1u);
  EXPECT_EQ(app.settings.rows, 500u);
  EXPECT_EQ(app.status, "Updating ANSI preview: queued.");
  app.settings.columns = 900;
  app.settings.auto_rows = true;
  app.settings.rows = 0;
  // One more frame re-clamps both extents, and the rows are clamped even though auto rows is on.
  ui.app_frame(app);
  EXPECT_EQ(app.settings.columns, 500u);
  EXPECT_EQ(app.settings.rows, 1u) << "stored rows are clamped with auto rows on too";
}

// Ctrl+click turns the drag field into a text field; what is typed there is clamped like a drag.
TEST_F(ToolWindowBodies, ColumnsTypedIntoTheDragFieldAreClampedTo1And500AndRender) {
  load_source();
  ImGuiWindow* scroll = open(ToolWindow::ConversionControls);
  ASSERT_NE(scroll, nullptr);
  // The Columns widget's inner "##drag" item is the field that Ctrl+click turns into text input.
  const std::optional<ImVec2> field =
      ui.find_item(app, ImGuiHarness::item_id(scroll, {"Columns", "##drag"}), scroll->Rect(), 4.0f);
  ASSERT_TRUE(field) << "the Columns drag field is not on screen";
  const struct {
    const char* typed;
    std::uint64_t expected;
  } cases[] = {{"0", 1}, {"900", 500}, {"123", 123}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The modifier is held only for the click and released before typing.
    ui.modifiers(false, true);
    ui.click(app, *field);
    ui.modifiers(false);
    // The field must hold the active id, or the typed characters would not reach it.
    ASSERT_EQ(ImGui::GetActiveID(), ImGuiHarness::item_id(scroll, {"Columns", "##drag"}))
        << "Ctrl+click did not enter text mode";
    const std::uint64_t jobs_before = app.next_job_id;
    app.status.clear();
    // One frame per character, so each one is taken in before the next.
    for (const char* ch = c.typed; *ch != '\0'; ++ch) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(*ch));
      ui.app_frame(app);
    }
    // Enter commits the text: "0" ends as 1, "900" as 500, and "123" is kept. Each case must queue
    // at least one new job.
    press(testing::KEY_ENTER);
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Enter leaves text mode";
    EXPECT_EQ(app.settings.columns, c.expected);
    EXPECT_GT(app.next_job_id, jobs_before);
    EXPECT_EQ(app.status, "Updating ANSI preview: queued.");
  }
}

TEST_F(ToolWindowBodies, TheOutlineSliderAndTheSamplingChoiceQueueDifferentLabels) {
  load_source();
  ImGuiWindow* scroll = open(ToolWindow::ConversionControls);
  ASSERT_NE(scroll, nullptr);
  // Changing the sampling queues the preview label. The outline slider below queues the
  // conversion-controls label, the one that wins in conversion_controls_job.
  ASSERT_TRUE(click(scroll, {2, "Adaptive"}));
  EXPECT_EQ(app.settings.geometric_scan.scan_resolution, ScanResolution::AdaptiveMixed);
  EXPECT_EQ(app.status, "Updating ANSI preview: queued.");
  ASSERT_TRUE(click(scroll, {"Black outline strength"}));
  app.status.clear();
  const float before = app.settings.geometric_scan.edge_outline_strength;
  press(testing::KEY_UP);
  EXPECT_GT(app.settings.geometric_scan.edge_outline_strength, before);
  EXPECT_EQ(app.status, "Applying conversion controls: queued.");
}

TEST_F(ToolWindowBodies, RampPresetReplacesTheEntriesInMode2) {
  load_source();
  app.settings.mode = ConversionMode::CoverageRamp;
  ASSERT_NE(choose_preset(ToolWindow::ConversionControls, {"ascii_clean", "ASCII Clean   .:-=+*#%@"}),
            nullptr);
  // The chosen entry is the fourth of COVERAGE_RAMP_PRESETS, and the ramp is rebuilt from its
  // entries.
  EXPECT_EQ(app.settings.coverage_ramp, coverage_ramp_settings_from_preset(COVERAGE_RAMP_PRESETS[3].entries));
  EXPECT_EQ(app.status, "Updating ANSI preview: queued.");
}

TEST_F(ToolWindowBodies, TheXbinFontSectionLoadsAndRevertsABank) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "quib_font_section";
  std::filesystem::create_directories(dir);
  const std::filesystem::path font = dir / "topaz.fnt";
  // 4096 bytes, the size of a raw 8x16 bank.
  std::ofstream(font, std::ios::binary) << std::string(4096, '\x7e');
  test::RecordingDialogs dialogs;
  // The recording dialogs stand in for the file picker. They note each start directory and
  // extension list, and return `answer`, which is still empty for the first click, so that click
  // cancels.
  ui.view.dialogs = &dialogs;
  app.settings.mode = ConversionMode::XbinFont;
  app.last_save_dir = std::filesystem::path("/saved");
  ImGuiWindow* scroll = open(ToolWindow::ConversionControls);
  ASSERT_NE(scroll, nullptr);

  ASSERT_TRUE(click(scroll, {"Load FNT/XBIN/ADF"}));  // cancelled
  ASSERT_EQ(dialogs.start_dirs.size(), 1u);
  // The open dialog starts in the last save directory.
  EXPECT_EQ(dialogs.start_dirs[0], std::filesystem::path("/saved"));
  EXPECT_EQ(dialogs.extensions[0], (std::vector<std::string>{"fnt", "fon", "bin", "xb", "xbin", "adf"}));
  EXPECT_FALSE(app.custom_font);

  dialogs.answer = font;
  ASSERT_TRUE(click(scroll, {"Load FNT/XBIN/ADF"}));
  EXPECT_EQ(app.status, "Loaded Mode 4 font: " + font.string());
  ASSERT_TRUE(app.custom_font);
  // A successful load makes the font's directory the last open directory.
  EXPECT_EQ(app.last_open_dir, dir);

  ASSERT_TRUE(click(scroll, {"Use Built-In"}));
  EXPECT_FALSE(app.custom_font);
  EXPECT_EQ(app.status, "Reverted Mode 4 to the built-in protected XBIN font.");
  app.status = "unchanged";
  // The click's result is not asserted. An unchanged status shows the button did nothing once no
  // bank is loaded.
  click(scroll, {"Use Built-In"});
  EXPECT_EQ(app.status, "unchanged") << "Use Built-In is disabled without a loaded bank";
}

}  // namespace
}  // namespace quib
