/*
 * Drives whole application frames through an ImGui test harness and checks what each leaves
 * behind. Covered are the fixed step order, profile syncing, render progress, dropped and hovered
 * files, and Alt shortcuts read from key events and the keyboard layout. Further tests cover popup
 * switching, tool window placement and focus, the View and Image menus with recorded file dialogs,
 * and a worker-thread render job the frame never waits for. The fixture builds the app with a
 * passthrough render job and runs one frame, so the top bar exists before a test clicks it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "imgui_harness.h"
#include "tests/app/shell_test_support.h"
#include "quibcore/model/output_target.h"
#include "quibapp/shell/quib_app.h"

namespace quib {
namespace {

using testing::ImGuiHarness;
using testing::KEY_ESCAPE;

struct AppFrames : ::testing::Test {
  AppFrames() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) { ui.app_frame(app); }

  // Image > Load Image, as a user clicks it; false when either is not on screen.
  bool click_load_image() {
    // Each click is followed by a frame so the popup it opens exists before its item is searched
    // for; returning false lets the caller's assertion report a missing item instead of clicking
    // at nothing.
    ImGuiWindow* top = testing::find_window("top_bar");
    if (top == nullptr) return false;
    const std::optional<ImVec2> image = ui.find_item(app, ImGuiHarness::item_id(top, {"Image", "Image"}), top->Rect());
    if (!image) return false;
    ui.click(app, *image);
    ui.app_frame(app);
    ImGuiWindow* menu = testing::top_popup_window();
    if (menu == nullptr) return false;
    const std::optional<ImVec2> load = ui.find_item(app, ImGuiHarness::item_id(menu, {"Load Image"}), menu->Rect());
    if (!load) return false;
    ui.click(app, *load);
    return true;
  }

  ImGuiHarness ui;
  QuibApp app;
};

TEST_F(AppFrames, RunsItsStepsInTheFixedOrder) {
  // Two frames have run, yet the expected list holds one frame's twelve steps, so the trace holds
  // only the latest frame.
  ui.app_frame(app);
  const std::vector<FrameStep> expected = {
      FrameStep::Theme,     FrameStep::SyncProfile, FrameStep::PollEvents,   FrameStep::DroppedFiles,
      FrameStep::Shortcuts, FrameStep::ToolWindows, FrameStep::TopPanel,     FrameStep::SavePopup,
      FrameStep::WindowPicker, FrameStep::StatusBar, FrameStep::CentralPanel, FrameStep::DropOverlay};
  EXPECT_EQ(ui.trace, expected);
}

TEST_F(AppFrames, ChoosingMode4SwitchesToXbinAtTheNextFrame) {
  // With the XbinFont mode chosen, one frame is enough for the profile sync step to move the
  // output profile to XBIN.
  app.settings.mode = ConversionMode::XbinFont;
  ui.app_frame(app);
  EXPECT_EQ(app.output_profile_index, PROFILE_XBIN);
}

TEST_F(AppFrames, AppliesTheNewestResultBeforeDrawing) {
  // The test swaps in its own render channel and sets both job counters to 3, so the progress
  // event it sends carries the current job id.
  auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
  app.render_rx = std::move(ev_rx);
  app.latest_job_id = app.next_job_id = 3;
  app.render_busy = true;
  ASSERT_TRUE(ev_tx.send(RenderProgress{3, "Job: building ANSI preview..."}));
  ui.app_frame(app);
  EXPECT_EQ(app.status, "Job: building ANSI preview...");
  EXPECT_TRUE(app.repaint_requested) << "the spinner keeps frames coming while a job runs";
}

TEST_F(AppFrames, DroppedFilesAreHandledOnceAtTheStartOfTheFrame) {
  // A .txt file is not a supported image; the second frame must not report it again, so the first
  // frame consumed the drop list.
  ui.view.dropped_files = {DroppedFile{std::filesystem::path("/tmp/notes.txt")}};
  ui.app_frame(app);
  EXPECT_EQ(app.status, "Dropped file is not a supported image: notes.txt");
  EXPECT_TRUE(ui.view.dropped_files.empty());
  app.status = "kept";
  ui.app_frame(app);
  EXPECT_EQ(app.status, "kept");
}

TEST_F(AppFrames, TheDropOverlayCoversTheWindowWhileFilesAreDraggedOver) {
  ui.view.hovered_files = {DroppedFile{}};
  ui.app_frame(app);
  // A hovered file draws on the foreground list; once the hover ends, the next frame leaves that
  // list with no vertices.
  const ImDrawList* overlay = ImGui::GetForegroundDrawList();
  ASSERT_FALSE(overlay->CmdBuffer.empty());
  EXPECT_GT(overlay->VtxBuffer.Size, 100) << "a veil, a box and a line of text";
  ui.view.hovered_files.clear();
  ui.app_frame(app);
  EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
}

TEST_F(AppFrames, AltRResetsTheSettings) {
  app.settings.columns = 17;
  app.status = "something else";
  // Passing true holds Alt for the tap; columns at 17 differ from the default, so the reset is
  // visible.
  ui.tap_key(app, 'R', true);
  EXPECT_EQ(app.settings.columns, settings_for_profile().columns);
  EXPECT_EQ(app.status, "Reset conversion settings to defaults.");
}

TEST_F(AppFrames, PlainRDoesNotReset) {
  app.settings.columns = 17;
  ui.tap_key(app, 'R', false);
  EXPECT_EQ(app.settings.columns, 17u);
}

TEST_F(AppFrames, AltSAndAltMSwapThePopups) {
  // Opening the save popup while the picker is up must close the picker, leaving one entry on
  // ImGui's popup stack that is a different window from the picker.
  ui.tap_key(app, 'M', true);
  EXPECT_TRUE(app.window_picker_open);
  ImGuiWindow* picker = testing::top_popup_window();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.size(), 1);

  ui.tap_key(app, 'S', true);
  EXPECT_TRUE(app.save_popup_open);
  EXPECT_FALSE(app.window_picker_open);
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.size(), 1);
  EXPECT_NE(testing::top_popup_window(), picker);
  // Anchored at (126, 42) of the main window.
  EXPECT_EQ(testing::top_popup_window()->Pos, ImVec2(126, 42));
}

// Shortcuts come from the key events: a press and release that both fall between two frames still
// counts, once, and the letter is the one the user's layout gives the key.
TEST_F(AppFrames, AQuickAltPressBetweenFramesIsNotLost) {
  ui.quick_tap(app, 'M', key_event::MOD_ALT);
  EXPECT_TRUE(app.window_picker_open);
  ui.quick_tap(app, 'S', key_event::MOD_ALT);
  EXPECT_TRUE(app.save_popup_open);
  EXPECT_FALSE(app.window_picker_open);
  app.settings.columns = 17;
  ui.quick_tap(app, 'R', key_event::MOD_ALT);
  EXPECT_EQ(app.settings.columns, settings_for_profile().columns);
  // Escape with no modifiers must cancel an armed pick just as it does with tap_key.
  app.pick_target = PickTarget::MaskColor;
  ui.quick_tap(app, KEY_ESCAPE, 0);
  EXPECT_EQ(app.pick_target, PickTarget::None);
}

TEST_F(AppFrames, ShortcutsFollowTheKeyboardLayout) {
  // AZERTY: the key labelled M sits where US keyboards have the semicolon; the key at M's US place is ','.
  constexpr int KEY_SEMICOLON = 59;
  // With the AZERTY text "," the key code 'M' must not open the picker, while the semicolon key
  // typing "m" does, so the letter comes from the typed text, not the key code.
  ui.quick_tap(app, 'M', key_event::MOD_ALT, ",");
  EXPECT_FALSE(app.window_picker_open);
  ui.quick_tap(app, KEY_SEMICOLON, key_event::MOD_ALT, "m");
  EXPECT_TRUE(app.window_picker_open);
}

TEST_F(AppFrames, ShortcutsNeedAltAlone) {
  app.settings.columns = 17;
  // No Alt, or Control, Shift or Super alongside Alt, must all leave columns at 17.
  for (const int mods : {0, key_event::MOD_ALT | key_event::MOD_CONTROL, key_event::MOD_ALT | key_event::MOD_SHIFT,
                         key_event::MOD_ALT | key_event::MOD_SUPER}) {
    ui.quick_tap(app, 'R', mods);
    EXPECT_EQ(app.settings.columns, 17u) << mods;
  }
  // Caps Lock and Num Lock are not modifiers of a shortcut.
  ui.quick_tap(app, 'R', key_event::MOD_ALT | 0x10 | 0x20);
  EXPECT_EQ(app.settings.columns, settings_for_profile().columns);
}

TEST(ShortcutKeys, OnlyPressesOfEscapeAndLetterKeysAreRecorded) {
  // record takes a key, an action, modifiers and the typed text; releases, repeats, a key with no
  // text, a digit and a non-ASCII letter must all be dropped.
  constexpr int RELEASE = 0, REPEAT = 2, KEY_F1 = 290, KEY_1 = '1';
  ShortcutQueue queue;
  queue.record('M', RELEASE, key_event::MOD_ALT, "m");
  queue.record('M', REPEAT, key_event::MOD_ALT, "m");
  queue.record(KEY_F1, key_event::PRESS, key_event::MOD_ALT, nullptr);
  queue.record(KEY_1, key_event::PRESS, key_event::MOD_ALT, "1");
  queue.record('Q', key_event::PRESS, 0, "\xc3\xa9");  // a key that types a non-ASCII letter
  EXPECT_TRUE(queue.empty());
  queue.record('R', key_event::PRESS, key_event::MOD_ALT, "R");
  queue.record(KEY_ESCAPE, key_event::PRESS, 0, nullptr);
  const std::vector<ShortcutPress> taken = queue.take();
  // The kept 'R' press is stored with its letter lowered to 'r'; Escape is stored with no letter
  // and its third field set, even without modifiers.
  EXPECT_EQ(taken, (std::vector<ShortcutPress>{{'R', 'r', false, key_event::MOD_ALT}, {KEY_ESCAPE, 0, true, 0}}));
  EXPECT_TRUE(queue.empty()) << "a frame takes every press once";
}

TEST_F(AppFrames, EscapeCancelsAnArmedPickAndIsKeptFromThePopup) {
  ui.tap_key(app, 'S', true);
  app.pick_target = PickTarget::MaskColor;
  ui.tap_key(app, KEY_ESCAPE);
  EXPECT_EQ(app.pick_target, PickTarget::None);
  EXPECT_EQ(app.status, "Cancelled source color picker.");
  EXPECT_TRUE(app.save_popup_open) << "the pick took the Escape";

  // With no pick armed Escape reaches the popup, which closes.
  app.status = "kept";
  ui.tap_key(app, KEY_ESCAPE);
  EXPECT_FALSE(app.save_popup_open);
  EXPECT_EQ(app.status, "kept");
  // The popup flag clears in the Escape frame, while ImGui's popup stack is empty only after one
  // more frame.
  ui.app_frame(app);
  EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
}

TEST_F(AppFrames, AClickOutsideClosesThePicker) {
  ui.tap_key(app, 'M', true);
  ASSERT_TRUE(app.window_picker_open);
  // (1500, 900) lies outside the picker; the click's frame plus one more must close it both in the
  // app state and on ImGui's popup stack.
  ui.click(app, ImVec2(1500, 900));
  ui.app_frame(app);
  EXPECT_FALSE(app.window_picker_open);
  EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
}

TEST_F(AppFrames, ThePickerOpensAToolWindowAtItsEmbeddedPlace) {
  ui.tap_key(app, 'M', true);
  ImGuiWindow* picker = testing::top_popup_window();
  ASSERT_NE(picker, nullptr);
  const ToolWindowTraits& window_info = tool_window_traits(ToolWindow::PreRenderColors);
  // Picker buttons are identified by a path of the window's enum value and its title, so the id is
  // built the same way here.
  const ImGuiID button = ImGuiHarness::item_id(picker, {static_cast<int>(window_info.window), "Pre-Render Colors"});
  const std::optional<ImVec2> at = ui.find_item(app, button, picker->Rect());
  ASSERT_TRUE(at) << "no Pre-Render Colors button in the picker";
  ui.click(app, *at);
  EXPECT_TRUE(app.is_open(ToolWindow::PreRenderColors));
  EXPECT_FALSE(app.window_picker_open);
  ui.app_frame(app);

  ImGuiWindow* window = testing::find_tool_window(window_info);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Active);
  EXPECT_EQ(window->Pos, ImVec2(372, 72));
  EXPECT_EQ(window->Size, ImVec2(440, 680));
  EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, window) << "the chosen window has the focus";
  // Both the pending focus flag and this window's pending spawn flag must be cleared once the
  // frame has placed and focused the window.
  EXPECT_FALSE(app.pending_focus);
  EXPECT_FALSE(app.pending_spawn[static_cast<std::size_t>(ToolWindow::PreRenderColors)]);
}

TEST_F(AppFrames, EveryToolWindowShowsItsTitleAndScrollArea) {
  for (const ToolWindowTraits& window_info : TOOL_WINDOWS) app.open_or_focus(window_info.window, ui.view.main_geometry);
  ui.app_frame(app);
  ui.app_frame(app);
  for (const ToolWindowTraits& window_info : TOOL_WINDOWS) {
    ImGuiWindow* window = testing::find_tool_window(window_info);
    ASSERT_NE(window, nullptr) << window_info.title;
    EXPECT_TRUE(window->Active) << window_info.title;
    // The title must be followed by "###", which makes ImGui's id independent of the shown label;
    // the scroll area is found as a child window named after the parent, the scroll id and an
    // underscore, with the matching child id.
    EXPECT_EQ(std::string(window->Name).rfind(std::string(window_info.title) + "###", 0), 0u) << window_info.title;
    EXPECT_EQ(window->Pos, ImVec2(window_info.embedded_position.x, window_info.embedded_position.y)) << window_info.title;
    const ImGuiID scroll = ImGuiHarness::item_id(window, {std::string(window_info.scroll_id).c_str()});
    const std::string child_prefix = std::string(window->Name) + "/" + std::string(window_info.scroll_id) + "_";
    bool found = false;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      found |= std::string(w->Name).rfind(child_prefix, 0) == 0 && w->ParentWindow == window && w->ChildId == scroll;
    EXPECT_TRUE(found) << window_info.scroll_id;
  }
  // Opening the windows in table order leaves the focus on the last one opened.
  EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, testing::find_tool_window(TOOL_WINDOWS.back()))
      << "the last one asked for has the focus";
}

TEST_F(AppFrames, TheCloseButtonClosesAToolWindow) {
  app.open_or_focus(ToolWindow::RenderStyles, ui.view.main_geometry);
  ui.app_frame(app);
  ImGuiWindow* window = testing::find_tool_window(tool_window_traits(ToolWindow::RenderStyles));
  ASSERT_NE(window, nullptr);
  // "#CLOSE" is the id ImGui gives a window's close button, searched for only within the title
  // bar.
  const ImGuiID close = ImGuiHarness::item_id(window, {"#CLOSE"});
  const std::optional<ImVec2> at = ui.find_item(app, close, window->TitleBarRect());
  ASSERT_TRUE(at);
  ui.click(app, *at);
  EXPECT_FALSE(app.is_open(ToolWindow::RenderStyles));
}

TEST_F(AppFrames, TheViewMenusResetButtonRestoresTheZoom) {
  std::vector<UiState> saved;
  // Each call of save_ui_state is recorded, so the state saved by the reset can be checked as the
  // last entry.
  app.save_ui_state = [&](const UiState& s) { saved.push_back(s); };
  app.set_interface_zoom_factor(1.5f);
  ui.app_frame(app);
  ImGuiWindow* top = testing::find_window("top_bar");
  ASSERT_NE(top, nullptr);
  const std::optional<ImVec2> view_button = ui.find_item(app, ImGuiHarness::item_id(top, {"View", "View"}), top->Rect());
  ASSERT_TRUE(view_button);
  ui.click(app, *view_button);
  ui.app_frame(app);  // a popup takes its size on its second frame
  ImGuiWindow* menu = testing::top_popup_window();
  ASSERT_NE(menu, nullptr);
  const std::optional<ImVec2> reset = ui.find_item(app, ImGuiHarness::item_id(menu, {"Reset Interface Size"}), menu->Rect());
  ASSERT_TRUE(reset);
  ui.click(app, *reset);
  EXPECT_EQ(app.interface_zoom_factor, 1.0f);
  EXPECT_EQ(saved.back(), (UiState{1, 1.0f, 14.0f}));
  EXPECT_NE(testing::top_popup_window(), nullptr) << "Reset Interface Size leaves the menu open";
}

TEST_F(AppFrames, LoadImageAsksForAnImageFromTheLastFolderAndLoadsIt) {
  // The recording dialogs log each dialog's title, start folder and extensions, and answer with a
  // path that does not exist, so opening it fails and the status line says so.
  test::RecordingDialogs dialogs;
  dialogs.answer = std::filesystem::path("/nonexistent/picture.png");
  ui.view.dialogs = &dialogs;
  app.last_save_dir = std::filesystem::path("/saved/here");
  ASSERT_TRUE(click_load_image());
  ASSERT_EQ(dialogs.titles.size(), 1u);
  // The dialog must start in last_save_dir.
  EXPECT_EQ(dialogs.start_dirs[0], std::filesystem::path("/saved/here"));
  EXPECT_EQ(dialogs.extensions[0], (std::vector<std::string>{"png", "jpg", "jpeg", "bmp", "gif", "webp"}));
  EXPECT_EQ(app.status.rfind("Failed to open image: ", 0), 0u) << app.status;
  ui.app_frame(app);
  EXPECT_EQ(testing::top_popup_window(), nullptr) << "the menu closes whatever the outcome";
}

TEST_F(AppFrames, LoadImageWithoutAnyDialogSaysWhyOnTheStatusLine) {
  test::RecordingDialogs dialogs;
  // When no dialog can be shown, its message goes to the status line unchanged and no dialog is
  // recorded.
  dialogs.unavailable = "Cannot open a file dialog: GTK could not start on this display.";
  ui.view.dialogs = &dialogs;
  ASSERT_TRUE(click_load_image());
  EXPECT_TRUE(dialogs.titles.empty());
  EXPECT_EQ(app.status, "Cannot open a file dialog: GTK could not start on this display.");
}

// The worker runs a large job; the UI never waits for it. The job below reports its first progress
// and then holds until the test lets it go: the frame in which that message arrives shows it, and
// that frame ends while the job is still held.
TEST(AppFramesWithALongJob, ShowTheFirstProgressInTheFrameItArrivesWithoutWaitingForTheJob) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first_progress_sent{false};
  std::atomic<bool> job_done{false};
  const RenderJob passthrough = test::passthrough_render_job();
  // The job reports its first progress, stopping with no result if the callback returns false,
  // then waits for the release before doing the passthrough work with a callback that never asks
  // it to stop.
  const RenderJob held = [&, released](RenderRequest r, const RenderProgressCallback& progress) {
    if (!progress(r.label + ": applying pre-render colors and effects...")) return std::optional<RenderJobResult>();
    first_progress_sent = true;
    // Bounded, so a failing test cannot leave the worker blocked for ever.
    released.wait_for(std::chrono::seconds(60));
    std::optional<RenderJobResult> result = passthrough(std::move(r), [](const std::string&) { return true; });
    job_done = true;
    return result;
  };
  ImGuiHarness ui;
  QuibApp app(QuibAppStartup{{}, std::nullopt, held});
  ui.app_frame(app);
  // A 5120 × 2880 RGBA source is 58,982,400 bytes, each set to 90.
  app.source_rgba = std::make_shared<const PixelBytes>(std::size_t{5120} * 2880 * 4, 90);
  app.source_size = ImageSize{5120, 2880};
  // A small selection keeps the stand-in result small; the job is held all the same.
  app.selection = RectF{{0.0f, 0.0f}, {4.0f, 4.0f}};

  app.queue_render_job("Applying pre-render colors (RGB)");
  // Queuing sets the queued status at once, before the worker runs.
  ASSERT_EQ(app.status, "Applying pre-render colors (RGB): queued.");
  // One deadline bounds both waiting loops, so a stuck worker fails the test within 30 seconds
  // instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!first_progress_sent && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(first_progress_sent);
  ui.app_frame(app);
  EXPECT_EQ(app.status, "Applying pre-render colors (RGB): applying pre-render colors and effects...");
  EXPECT_TRUE(app.render_busy);
  EXPECT_FALSE(job_done) << "the frame waited for the job";
  EXPECT_TRUE(app.repaint_requested) << "frames keep coming while the job runs";

  release.set_value();
  // Frames keep running every 2 ms until the result is applied and render_busy clears; the final
  // status reports the 4 × 4 selection at 0,0.
  while (app.render_busy && std::chrono::steady_clock::now() < deadline) {
    ui.app_frame(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(app.status, "Applying pre-render colors (RGB) complete: 4x4 cells from selection 4x4 at 0,0.");
}

}  // namespace
}  // namespace quib
