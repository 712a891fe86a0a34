// The Pre-Render Colors and Pre-Render Effects windows driven through real frames: the jobs their
// changes queue, the eyedropper buttons, the "Look" names and the saved presets' Save and Delete.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imgui_harness.h"
#include "quibapp/shell/quib_app.h"
#include "quibgui/views/pre_render_effects_window.h"
#include "quibgui/views/text_style.h"
#include "tests/app/shell_test_support.h"

namespace quib {
namespace {

using testing::ImGuiHarness;

// Returns the first window, in ImGui's window order, whose name contains "/<scroll_id>_", which is
// the naming of a child window with that id.
ImGuiWindow* scroll_area(std::string_view scroll_id) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).find(std::string("/") + std::string(scroll_id) + "_") != std::string::npos) return w;
  return nullptr;
}

// The application with a 100 x 100 source (jobs are only queued for a loaded image) and one of the
// two windows open.
struct PreRenderApp {
  PreRenderApp() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) {}

  void load_source() {
    // 100 × 100 RGBA bytes, all 200, set directly instead of through a load job.
    auto pixels = std::make_shared<const PixelBytes>(100 * 100 * 4, 200);
    app.source_rgba = pixels;
    app.source_size = ImageSize{100, 100};
  }

  ImGuiWindow* open(ToolWindow window) {
    // Setting the open flag directly and running one frame draws the window. The result is null if
    // no scroll area with that id was drawn.
    app.is_open(window) = true;
    ui.app_frame(app);
    scroll = scroll_area(tool_window_traits(window).scroll_id);
    return scroll;
  }

  // Expands a collapsing section of the open window; it shows from the next frame on.
  void expand(const char* section) {
    ASSERT_NE(scroll, nullptr);
    // ImGui keeps a collapsing header's open state in its window's StateStorage under the header's
    // id, and 1 means open. The current frame is already drawn, so the section appears only in the
    // next one.
    scroll->StateStorage.SetInt(ImGuiHarness::item_id(scroll, {section}), 1);
  }

  std::optional<ImVec2> find(std::initializer_list<std::variant<const char*, int>> path) {
    ImRect area = scroll->Rect();
    // The sweep is limited to the left 320 pixels of the scroll area, with rows 4 pixels apart and
    // columns 16 pixels apart.
    area.Max.x = std::min(area.Max.x, area.Min.x + 320.0f);
    return ui.find_item(app, ImGuiHarness::item_id(scroll, path), area, 4.0f);
  }

  ImGuiHarness ui;
  QuibApp app;
  ImGuiWindow* scroll = nullptr;
};

// Each test gets its own harness and app, with job ids starting at 0.
struct PreRenderWindow : ::testing::Test, PreRenderApp {};

// A value outside its slider's range, the section that holds the slider (none: always shown), and
// what the first frame that draws it must leave.
struct ClampCase {
  const char* name;
  ToolWindow window;
  const char* section;
  std::function<void(ConversionSettings&)> set_out_of_range;
  std::function<bool(const ConversionSettings&)> clamped;
  const char* queued_status;
};

// The cases clamp a threshold of 2 to 1, a Lab contrast of 5 to 3, and a median radius of 9 to 4.
// Clamping happens only when the slider is drawn, so a slider in a collapsed section leaves the
// value and queues no job until the section opens.
TEST(PreRenderWindows, AnOutOfRangeValueIsClampedWhenItsSliderIsFirstDrawnAndQueuesTheWindowsJob) {
  const ClampCase cases[] = {
      {"threshold", ToolWindow::PreRenderColors, nullptr,
       [](ConversionSettings& s) {
         s.pre_render_colors.color_space = PreRenderColorSpace::BlackWhite;
         s.pre_render_colors.bw_threshold = 2.0f;
       },
       [](const ConversionSettings& s) { return s.pre_render_colors.bw_threshold == 1.0f; },
       "Applying pre-render colors (Black & White): queued."},
      {"contrast in Lab", ToolWindow::PreRenderColors, "Brightness & Contrast",
       [](ConversionSettings& s) {
         s.pre_render_colors.color_space = PreRenderColorSpace::Lab;
         s.pre_render_colors.contrast = 5.0f;
       },
       [](const ConversionSettings& s) { return s.pre_render_colors.contrast == 3.0f; },
       "Applying pre-render colors (Lab): queued."},
      {"median blur", ToolWindow::PreRenderEffects, "Blur & Smooth",
       [](ConversionSettings& s) { s.pre_render_effects.median_blur_radius = 9; },
       [](const ConversionSettings& s) { return s.pre_render_effects.median_blur_radius == 4; },
       "Applying pre-render effects: queued."},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh application, so next_job_id starts at 0 and a value of 1 means
    // exactly one job.
    PreRenderApp fresh;
    fresh.load_source();
    c.set_out_of_range(fresh.app.settings);
    ASSERT_NE(fresh.open(c.window), nullptr);
    if (c.section != nullptr) {
      EXPECT_FALSE(c.clamped(fresh.app.settings)) << "collapsed sections draw no sliders";
      EXPECT_EQ(fresh.app.next_job_id, 0u);
      fresh.expand(c.section);
      fresh.ui.app_frame(fresh.app);
    }
    EXPECT_TRUE(c.clamped(fresh.app.settings));
    EXPECT_EQ(fresh.app.status, c.queued_status);
    EXPECT_EQ(fresh.app.next_job_id, 1u);
    fresh.ui.app_frame(fresh.app);
    // The clamped value is now in range, so a second frame finds no change.
    EXPECT_EQ(fresh.app.next_job_id, 1u) << "an unchanged frame queues nothing";
  }
}

TEST_F(PreRenderWindow, ColorsSliderMovedWithUpQueuesARender) {
  load_source();
  app.settings.pre_render_colors.color_space = PreRenderColorSpace::BlackWhite;
  open(ToolWindow::PreRenderColors);
  const std::optional<ImVec2> at = find({"Threshold"});
  ASSERT_TRUE(at);
  // The click itself may move the threshold to the pointer, so the baseline value is read after
  // the click.
  ui.click(app, *at);
  const float clicked = app.settings.pre_render_colors.bw_threshold;
  const std::uint64_t jobs = app.next_job_id;
  ui.tap_key(app, testing::KEY_UP);
  EXPECT_GT(app.settings.pre_render_colors.bw_threshold, clicked);
  EXPECT_EQ(app.next_job_id, jobs + 1);
}

TEST_F(PreRenderWindow, PickImageIsDisabledWithoutASource) {
  app.settings.pre_render_colors.color_mask_enabled = true;
  open(ToolWindow::PreRenderColors);
  // The mask row sits in a collapsed section, so it is expanded and one frame is drawn before the
  // search.
  expand("Selective Color Operations");
  ui.app_frame(app);
  const std::optional<ImVec2> at = find({"Mask Color", "Pick Image"});
  ASSERT_TRUE(at) << "the button is drawn";
  ui.click(app, *at);
  EXPECT_EQ(app.pick_target, PickTarget::None);
  // Without a source the button is drawn but disabled, so the click neither arms the eyedropper
  // nor touches the status.
  EXPECT_EQ(app.status, STATUS_START);
}

TEST_F(PreRenderWindow, PickImageArmsTheRowAndPressingItAgainCancels) {
  struct Row {
    const char* label;
    PickTarget target;
    const char* message;
  };
  const Row rows[] = {
      {"Mask Color", PickTarget::MaskColor, "Eyedropper active: click the source image to sample mask color."},
      {"From Color", PickTarget::ReplaceSourceColor,
       "Eyedropper active: click the source image to sample replace source color."},
      {"To Color", PickTarget::ReplaceTargetColor,
       "Eyedropper active: click the source image to sample replace target color."},
  };
  load_source();
  // Both mask and replace are enabled, so all three rows are drawn.
  app.settings.pre_render_colors.color_mask_enabled = true;
  app.settings.pre_render_colors.color_replace_enabled = true;
  open(ToolWindow::PreRenderColors);
  expand("Selective Color Operations");
  ui.app_frame(app);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::optional<ImVec2> at = find({row.label, "Pick Image"});
    ASSERT_TRUE(at);
    ui.click(app, *at);
    EXPECT_EQ(app.pick_target, row.target);
    EXPECT_EQ(app.status, row.message);
    ui.app_frame(app);
    // The armed button has a new label, and so a new id, but sits at the same place, so the same
    // point cancels it.
    ASSERT_EQ(find({row.label, "Cancel Pick"}), at) << "the armed button reads Cancel Pick in its place";
    ui.click(app, *at);
    EXPECT_EQ(app.pick_target, PickTarget::None);
    EXPECT_EQ(app.status, STATUS_PICK_CANCELLED);
  }
  EXPECT_EQ(app.next_job_id, 0u) << "arming and cancelling change no setting";
}

TEST_F(PreRenderWindow, EffectsSliderMovedWithDownQueuesARender) {
  load_source();
  app.settings.pre_render_effects.morphology = MorphologyMode::Dilation;
  app.settings.pre_render_effects.morphology_radius = 3;
  open(ToolWindow::PreRenderEffects);
  expand("Morphological");
  ui.app_frame(app);
  const std::optional<ImVec2> at = find({"Radius"});
  ASSERT_TRUE(at);
  ui.click(app, *at);
  const std::uint8_t clicked = app.settings.pre_render_effects.morphology_radius;
  const std::uint64_t jobs = app.next_job_id;
  ui.tap_key(app, testing::KEY_DOWN);
  // The radius does not go below 1. If the click left 3, Down gives 2 and queues one job; if it
  // left 1, the radius stays 1 and no job is queued.
  EXPECT_EQ(app.settings.pre_render_effects.morphology_radius, std::max(clicked - 1, 1));
  EXPECT_EQ(app.next_job_id, jobs + (clicked > 1 ? 1u : 0u));
}

// The effects window alone in a window of its own, with the presets file replaced by a recorder.
struct EffectsBody : ::testing::Test {
  EffectsBody() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) {}

  void frame() {
    ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(620, 700));
      ImGui::Begin("effects", nullptr, ImGuiWindowFlags_NoDecoration);
      window = ImGui::GetCurrentWindow();
      const TextStyle style = text_style_for(ui.fonts, floating_text_sizes(14.0f));
      changed = pre_render_effects_window(app, style, write);
      ImGui::End();
    });
  }

  std::optional<ImVec2> find(std::initializer_list<std::variant<const char*, int>> path) {
    const ImGuiID id = ImGuiHarness::item_id(window, path);
    // Only the top 200 pixels are swept, rows 4 and columns 8 pixels apart, with one frame for
    // each probe.
    for (float y = 2.0f; y < 200.0f; y += 4.0f)
      for (float x = 2.0f; x < 600.0f; x += 8.0f) {
        ui.mouse_move(ImVec2(x, y));
        frame();
        if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
      }
    return std::nullopt;
  }

  // Presses and releases at `at`; true when either frame reported a change of the record.
  bool click(ImVec2 at) {
    ui.mouse_move(at);
    frame();
    ui.mouse_button(true);
    frame();
    // `changed` is sampled after the press frame and after the release frame, so a change in
    // either frame counts.
    bool any = changed;
    ui.mouse_button(false);
    frame();
    return any || changed;
  }

  ImGuiHarness ui;
  QuibApp app;
  ImGuiWindow* window = nullptr;
  bool changed = false;
  std::vector<std::vector<SavedEffectsPreset>> writes;
  std::optional<std::string> write_error;
  // Each write records the whole list it was handed, and returns a failure when `write_error` is
  // set.
  SavedPresetsWriter write = [this](std::span<const SavedEffectsPreset> list) -> Status {
    writes.emplace_back(list.begin(), list.end());
    if (write_error) return Status::fail(*write_error);
    return Status::ok(Done{});
  };
};

std::vector<std::string> names(const std::vector<SavedEffectsPreset>& list) {
  std::vector<std::string> out;
  for (const SavedEffectsPreset& p : list) out.push_back(p.name);
  return out;
}

TEST_F(EffectsBody, SaveStoresTheTrimmedNameSortedAndWritesTheList) {
  frame();
  const std::optional<ImVec2> save = find({"Save"});
  ASSERT_TRUE(save);
  app.settings.pre_render_effects.glitch = 0.5f;
  app.preset_name = "  zeta ";
  // "  zeta " is trimmed to "zeta". "Alpha" then sorts before it, and each Save writes the full
  // list.
  click(*save);
  app.settings.pre_render_effects.glitch = 0.25f;
  app.preset_name = "Alpha";
  // The effect record was changed directly, outside the window, so only the window itself could
  // report a change here.
  EXPECT_FALSE(click(*save)) << "saving changes no effect setting";
  EXPECT_EQ(names(app.saved_presets), (std::vector<std::string>{"Alpha", "zeta"}));
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes.back(), app.saved_presets);
  EXPECT_EQ(app.status, "Saved pre-render effects preset 'Alpha'.");
  EXPECT_EQ(app.preset_name, "Alpha") << "Save keeps the typed name";
}

TEST_F(EffectsBody, SavingANameThatDiffersOnlyInCaseReplacesInPlace) {
  app.saved_presets = {{"alpha", {}}, {"beta", {}}, {"gamma", {}}};
  frame();
  const std::optional<ImVec2> save = find({"Save"});
  ASSERT_TRUE(save);
  app.settings.pre_render_effects.noise = 0.3f;
  app.preset_name = "BETA";
  click(*save);
  // "BETA" takes over the slot of "beta" at index 1, keeps the typed case, and stores the current
  // effect settings.
  EXPECT_EQ(names(app.saved_presets), (std::vector<std::string>{"alpha", "BETA", "gamma"}));
  EXPECT_EQ(app.saved_presets[1].settings, app.settings.pre_render_effects);
}

TEST_F(EffectsBody, SavingBlanksAsksForANameAndWritesNothing) {
  frame();
  const std::optional<ImVec2> save = find({"Save"});
  ASSERT_TRUE(save);
  app.preset_name = "  ";
  click(*save);
  EXPECT_EQ(app.status, "Enter a preset name first.");
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(app.saved_presets.empty());
}

TEST_F(EffectsBody, AFailedWriteKeepsTheChangeAndShowsTheError) {
  // Each Save that reaches the writer now fails with this message.
  write_error = "Failed to write pre_render_effects.json: disk full";
  frame();
  const std::optional<ImVec2> save = find({"Save"});
  ASSERT_TRUE(save);
  app.preset_name = "keep";
  click(*save);
  EXPECT_EQ(app.status, *write_error);
  // The new preset stays in the list even though writing it failed.
  EXPECT_EQ(names(app.saved_presets), (std::vector<std::string>{"keep"}));
}

// Delete is drawn disabled until the trimmed name matches a saved one, ignoring ASCII case. " INK
// " matches "Ink", and the status uses the trimmed typed text "INK".
TEST_F(EffectsBody, DeleteIsEnabledOnlyForAMatchingNameAndIgnoresAsciiCase) {
  app.saved_presets = {{"Ink", pre_render_effects_settings_from_preset("toon_ink")}, {"Other", {}}};
  app.preset_name = "nothing";
  frame();
  const std::optional<ImVec2> remove = find({"Delete"});
  ASSERT_TRUE(remove) << "the button is drawn even while disabled";
  click(*remove);
  EXPECT_EQ(app.saved_presets.size(), 2u) << "disabled while no saved name matches";
  EXPECT_TRUE(writes.empty());

  const PreRenderEffectsSettings current = app.settings.pre_render_effects;
  app.preset_name = " INK ";
  click(*remove);
  EXPECT_EQ(names(app.saved_presets), (std::vector<std::string>{"Other"}));
  EXPECT_EQ(app.status, "Deleted pre-render effects preset 'INK'.");
  // Delete empties the name field and writes the shortened list once.
  EXPECT_EQ(app.preset_name, "");
  EXPECT_EQ(writes.size(), 1u);
  EXPECT_EQ(app.settings.pre_render_effects, current) << "Delete leaves the effect record alone";
}

TEST_F(EffectsBody, LookNamesTheRecordAndChoosingALookCountsAsAChange) {
  app.saved_presets = {{"Mine", pre_render_effects_settings_from_preset("halftone_print")}};
  frame();
  // Before any choice the record matches the built-in "Clean" look.
  EXPECT_EQ(current_effect_preset_name(app.settings.pre_render_effects, app.saved_presets), "Clean");
  const std::optional<ImVec2> look = find({"Look"});
  ASSERT_TRUE(look);

  // The list opens below the combo: the five looks, a separator, then "Saved: Mine".
  click(*look);
  frame();  // a new popup is sized on its second frame
  ImGuiWindow* list = testing::top_popup_window();
  ASSERT_NE(list, nullptr);
  app.preset_name = "typed";
  const float row = ImGui::GetTextLineHeightWithSpacing();
  // The centre of the first row: top padding plus half a row down, and 20 pixels in from the
  // popup's left edge.
  const ImVec2 first(list->Pos.x + 20.0f, list->Pos.y + ImGui::GetStyle().WindowPadding.y + row * 0.5f);
  // The click reports a change even though the chosen look is already the current one.
  EXPECT_TRUE(click(first)) << "choosing the current look still counts";
  EXPECT_EQ(app.preset_name, "") << "a built-in look empties the name field";

  click(*look);
  frame();
  list = testing::top_popup_window();
  ASSERT_NE(list, nullptr);
  // The centre of the last row, "Saved: Mine", measured up from the popup's bottom edge.
  const ImVec2 last(list->Pos.x + 20.0f, list->Pos.y + list->Size.y - ImGui::GetStyle().WindowPadding.y - row * 0.5f);
  EXPECT_TRUE(click(last));
  EXPECT_EQ(app.settings.pre_render_effects, pre_render_effects_settings_from_preset("halftone_print"));
  // Choosing a saved preset loads its settings and puts its name in the name field.
  EXPECT_EQ(app.preset_name, "Mine");
  EXPECT_EQ(current_effect_preset_name(app.settings.pre_render_effects, app.saved_presets), "Saved: Mine")
      << "saved presets are matched before the built-in one they equal";
}

}  // namespace
}  // namespace quib
