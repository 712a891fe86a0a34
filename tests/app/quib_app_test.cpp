/*
 * Tests how QuibApp queues render jobs, takes worker events, resets, switches popups, sizes its
 * UI, saves presets and places tool windows. Most tests use AppWithoutWorker, which gives the app
 * new render channels whose far ends the test holds. The test can then read each request the app
 * sends and feed it progress and finished events by hand. Jobs get increasing ids, and
 * poll_render_events acts only on events carrying the newest job's id. The last test keeps the
 * real worker and polls until it is idle, checking that when two jobs are queued back to back only
 * the second ever reaches the status line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "quibcore/model/output_target.h"
#include "quibapp/shell/quib_app.h"
#include "shell_test_support.h"

namespace quib {
namespace {

// An app whose worker the test plays itself: requests land in `requests`, events go out on `events`.
struct AppWithoutWorker : ::testing::Test {
  // After these assignments, whatever the app sends goes to `requests`, and whatever the test
  // sends on `events` is what poll_render_events reads.
  AppWithoutWorker() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) {
    auto [req_tx, req_rx] = make_channel<RenderRequest>();
    auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
    app.render_tx = std::move(req_tx);
    app.render_rx = std::move(ev_rx);
    // Both far ends sit in std::optional so a test can drop one, as AGoneWorkerIsReportedEveryTime
    // does to close the request channel.
    requests.emplace(std::move(req_rx));
    events.emplace(std::move(ev_tx));
  }

  void load_image(std::uint64_t w, std::uint64_t h) {
    // Every byte is 100, so a later check can tell the decoded source from the prepared image a
    // finished job returns; 4x4 needs 4*4*4 = 64 bytes.
    app.source_rgba = std::make_shared<const PixelBytes>(w * h * 4, 100);
    app.source_size = ImageSize{w, h};
  }

  std::vector<RenderRequest> sent() {
    std::vector<RenderRequest> out;
    std::optional<RenderRequest> r;
    while (requests->try_receive(r) == TryReceive::Value) out.push_back(std::move(*r));
    return out;
  }

  // Builds the event a worker sends when a job ends. The preview is sized at 8 by 16 pixels a
  // cell, so 10x5 cells give an 80x80 preview; the prepared image is 4x4 pixels of byte 7.
  static RenderFinished finished(std::uint64_t id, std::string label, std::uint64_t columns, std::uint64_t rows,
                                 std::optional<PixelRect> selection = std::nullopt) {
    RenderJobResult result;
    result.job_id = id;
    result.label = std::move(label);
    result.grid.width = columns;
    result.grid.height = rows;
    result.preview_image.width = static_cast<std::uint32_t>(columns * 8);
    result.preview_image.height = static_cast<std::uint32_t>(rows * 16);
    result.prepared_rgba = std::make_shared<const PixelBytes>(4 * 4 * 4, 7);
    result.width = 4;
    result.height = 4;
    result.selection = selection;
    return RenderFinished{std::move(result)};
  }

  QuibApp app;
  std::optional<Receiver<RenderRequest>> requests;
  std::optional<Sender<RenderEvent>> events;
};

TEST_F(AppWithoutWorker, StartsWithTheDocumentedState) {
  EXPECT_EQ(app.status, "Load a source image to begin.");
  EXPECT_EQ(app.output_profile_index, PROFILE_ICE_ANSI);
  EXPECT_EQ(app.settings, settings_for_profile());
  EXPECT_EQ(app.preview_grid.width, MOCK_PREVIEW_WIDTH);
  EXPECT_FALSE(app.preview_texture);
  EXPECT_FALSE(app.source_loaded());
  EXPECT_EQ(app.interface_zoom_factor, 1.0f);
  EXPECT_EQ(app.floating_panel_font_size, 14.0f);
  EXPECT_TRUE(app.fit_pending);
  for (bool open : app.window_open) EXPECT_FALSE(open);
}

TEST_F(AppWithoutWorker, QueuingWithoutAnImageDoesNothing) {
  // Without a source image the call returns before taking an id, setting busy or touching the
  // status.
  app.status = "unchanged";
  app.queue_render_job("Anything");
  EXPECT_EQ(app.next_job_id, 0u);
  EXPECT_FALSE(app.render_busy);
  EXPECT_EQ(app.status, "unchanged");
  EXPECT_TRUE(sent().empty());
}

// After two jobs next_job_id is 2 and the requests carry ids 1 and 2, so the counter holds the id
// last given out.
TEST_F(AppWithoutWorker, JobsAreNumberedFromOneAndCarryASnapshot) {
  load_image(4, 4);
  // The float selection (1,1)-(3,2) reaches the request as PixelRect{1, 1, 3, 2}.
  app.selection = RectF{{1.0f, 1.0f}, {3.0f, 2.0f}};
  app.settings.columns = 33;
  app.queue_render_job("First");
  // Changing columns after the first queue shows the first request kept its own value of 33.
  app.settings.columns = 44;
  app.queue_render_job(std::string("Second"));
  EXPECT_EQ(app.next_job_id, 2u);
  EXPECT_EQ(app.latest_job_id, 2u);
  EXPECT_TRUE(app.render_busy);
  EXPECT_EQ(app.status, "Second: queued.");

  const std::vector<RenderRequest> requests_sent = sent();
  ASSERT_EQ(requests_sent.size(), 2u);
  EXPECT_EQ(requests_sent[0].job_id, 1u);
  EXPECT_EQ(requests_sent[0].label, "First");
  EXPECT_EQ(requests_sent[0].settings.columns, 33u) << "the settings are copied when queued";
  EXPECT_EQ(requests_sent[1].settings.columns, 44u);
  EXPECT_EQ(requests_sent[1].source_rgba, app.source_rgba) << "the pixels are shared, not copied";
  EXPECT_EQ(requests_sent[1].profile, current_profile(PROFILE_ICE_ANSI));
  EXPECT_EQ(requests_sent[1].selection, (PixelRect{1, 1, 3, 2}));
  EXPECT_EQ(requests_sent[1].width, 4u);
}

TEST_F(AppWithoutWorker, OnlyTheNewestJobsEventsAreShown) {
  load_image(4, 4);
  app.queue_render_job("Old");
  app.queue_render_job("New");
  // Job 1's events arrive after job 2 was queued, so they are ignored: the status stays on job 2's
  // queued message and no preview appears.
  ASSERT_TRUE(events->send(RenderProgress{1, "Old: building ANSI preview..."}));
  ASSERT_TRUE(events->send(finished(1, "Old", 9, 9)));
  app.poll_render_events();
  EXPECT_EQ(app.status, "New: queued.");
  EXPECT_FALSE(app.preview_texture);
  EXPECT_TRUE(app.render_busy);

  ASSERT_TRUE(events->send(RenderProgress{2, "New: building ANSI preview..."}));
  app.poll_render_events();
  EXPECT_EQ(app.status, "New: building ANSI preview...");

  ASSERT_TRUE(events->send(finished(2, "New", 10, 5)));
  app.poll_render_events();
  EXPECT_FALSE(app.render_busy);
  // The status names the label and the grid size in cells; with no selection it says full image.
  EXPECT_EQ(app.status, "New complete: 10x5 cells from full image.");
  EXPECT_EQ(app.preview_grid.width, 10u);
  ASSERT_TRUE(app.preview_texture);
  EXPECT_EQ(app.preview_texture->filter, TextureFilter::Nearest);
  // 80 = 10 columns times the 8 pixels a cell that `finished` uses.
  EXPECT_EQ(app.preview_texture->width, 80u);
  // The pane now shows the pre-rendered image; the decoded one stays the input of later jobs.
  ASSERT_TRUE(app.source_texture);
  // The source pane now shows the returned prepared pixels with linear filtering, while
  // source_rgba still holds the byte 100 the test loaded.
  EXPECT_EQ(app.source_texture->rgba, app.prepared_rgba);
  EXPECT_EQ(app.source_texture->filter, TextureFilter::Linear);
  EXPECT_EQ((*app.source_rgba)[0], 100);
}

TEST_F(AppWithoutWorker, CompletionNamesTheSelection) {
  load_image(4, 4);
  app.queue_render_job("Updating selection");
  // PixelRect{1, 2, 3, 4} is 3-1 = 2 wide and 4-2 = 2 high at x 1, y 2, which gives "selection 2x2
  // at 1,2".
  ASSERT_TRUE(events->send(finished(1, "Updating selection", 2, 1, PixelRect{1, 2, 3, 4})));
  app.poll_render_events();
  EXPECT_EQ(app.status, "Updating selection complete: 2x1 cells from selection 2x2 at 1,2.");
}

TEST_F(AppWithoutWorker, AGoneWorkerIsReportedEveryTime) {
  load_image(4, 4);
  // Dropping the only receiver makes every send on the request channel fail.
  requests.reset();
  for (int attempt = 0; attempt < 2; ++attempt) {
    app.queue_render_job("Applying render style");
    EXPECT_EQ(app.status, "Render worker unavailable.");
    EXPECT_FALSE(app.render_busy);
  }
  // Each failed attempt still took an id, so two attempts leave the counter at 2.
  EXPECT_EQ(app.next_job_id, 2u);
}

TEST_F(AppWithoutWorker, ResetWithoutAnImageShowsThePlaceholder) {
  // Every field set here except window_open[0] and source_zoom must be restored by the reset.
  app.settings.columns = 12;
  set_output_profile(app.settings, app.output_profile_index, PROFILE_ANSI_256);
  app.preview_grid.width = 3;
  app.preview_texture = DisplayImage{};
  app.custom_font = std::make_shared<const FontBank>();
  app.custom_font_path = "/fonts/x.fnt";
  app.preset_name = "mine";
  app.save_popup_open = true;
  app.pending_focus = ToolWindow::PostRender;
  app.pick_target = PickTarget::MaskColor;
  app.window_open[0] = true;
  app.source_zoom = 2.0f;

  app.reset_to_defaults();
  EXPECT_EQ(app.status, "Reset conversion settings to defaults.");
  EXPECT_EQ(app.settings, settings_for_profile());
  EXPECT_EQ(app.output_profile_index, PROFILE_ICE_ANSI);
  EXPECT_EQ(app.preview_grid.width, MOCK_PREVIEW_WIDTH);
  EXPECT_FALSE(app.preview_texture);
  EXPECT_FALSE(app.custom_font);
  EXPECT_FALSE(app.custom_font_path);
  EXPECT_TRUE(app.preset_name.empty());
  EXPECT_FALSE(app.save_popup_open);
  EXPECT_FALSE(app.pending_focus);
  EXPECT_EQ(app.pick_target, PickTarget::None);
  // No job was queued, so the counter is still 0 after the reset.
  EXPECT_EQ(app.next_job_id, 0u);
  // Not touched: the open windows and the source zoom.
  EXPECT_TRUE(app.window_open[0]);
  EXPECT_EQ(app.source_zoom, 2.0f);
}

TEST_F(AppWithoutWorker, ResetWithAnImageQueuesAJob) {
  load_image(4, 4);
  // The reset clears both the selection and the drag in progress, and the request it queues
  // carries no selection.
  app.selection = RectF{{0, 0}, {2, 2}};
  app.drag.kind = DragKind::Move;
  app.reset_to_defaults();
  EXPECT_EQ(app.status, "Resetting to defaults: queued.");
  EXPECT_FALSE(app.selection);
  EXPECT_EQ(app.drag.kind, DragKind::None);
  const std::vector<RenderRequest> requests_sent = sent();
  ASSERT_EQ(requests_sent.size(), 1u);
  EXPECT_FALSE(requests_sent[0].selection);
}

TEST_F(AppWithoutWorker, CancellingAPickReportsOnlyWhenOneWasArmed) {
  // With no pick armed, the call leaves the status alone.
  app.cancel_source_color_pick();
  EXPECT_EQ(app.status, "Load a source image to begin.");
  app.pick_target = PickTarget::ReplaceTargetColor;
  app.cancel_source_color_pick();
  EXPECT_EQ(app.pick_target, PickTarget::None);
  EXPECT_EQ(app.status, "Cancelled source color picker.");
}

TEST_F(AppWithoutWorker, EachPopupClosesTheOther) {
  // Opening either popup clears the other's flag, so at most one of the two is open.
  app.open_window_picker();
  app.open_save_popup();
  EXPECT_TRUE(app.save_popup_open);
  EXPECT_FALSE(app.window_picker_open);
  app.open_window_picker();
  EXPECT_TRUE(app.window_picker_open);
  EXPECT_FALSE(app.save_popup_open);
}

TEST_F(AppWithoutWorker, UiSizesAreClampedAndSavedOnEveryChange) {
  std::vector<UiState> saved;
  app.save_ui_state = [&](const UiState& s) { saved.push_back(s); };
  // The zoom of 5.0 is clamped to 1.75, the font size of 3.0 to 11, and a NaN zoom ends as 0.85.
  // Each call saves once, so three calls give three saved states, each holding version 1 and both
  // current sizes.
  app.set_interface_zoom_factor(5.0f);
  app.set_floating_panel_font_size(3.0f);
  app.set_interface_zoom_factor(std::nanf(""));
  EXPECT_EQ(app.interface_zoom_factor, 0.85f);
  EXPECT_EQ(app.floating_panel_font_size, 11.0f);
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], (UiState{1, 1.75f, 14.0f}));
  EXPECT_EQ(saved[1], (UiState{1, 1.75f, 11.0f}));
}

TEST_F(AppWithoutWorker, SavedPresetsAreWrittenWholeAndAFailedWriteSaysWhy) {
  // With no write_saved_presets callback set, saving returns an empty message, the same as
  // success.
  EXPECT_EQ(app.save_saved_presets(), "") << "nothing to write to is no failure";
  std::vector<std::vector<SavedEffectsPreset>> written;
  Status outcome = Status::ok(Done{});
  // The callback records each list it gets and returns whatever `outcome` holds at that moment, so
  // the test can switch to failure between calls.
  app.write_saved_presets = [&](std::span<const SavedEffectsPreset> list) {
    written.emplace_back(list.begin(), list.end());
    return outcome;
  };
  app.saved_presets = {{"alpha", PreRenderEffectsSettings{}}, {"beta", PreRenderEffectsSettings{}}};
  EXPECT_EQ(app.save_saved_presets(), "");
  outcome = Status::fail("Failed to write /s/pre_render_effects.json: No space left on device");
  // A failed Status's message comes back unchanged as the return value.
  EXPECT_EQ(app.save_saved_presets(), "Failed to write /s/pre_render_effects.json: No space left on device");
  ASSERT_EQ(written.size(), 2u);
  // The callback receives the whole preset list each time.
  EXPECT_EQ(written[0], app.saved_presets);
}

TEST_F(AppWithoutWorker, OpeningPlacesOnlyAClosedWindow) {
  MainWindowGeometry main;
  // The main window spans x 180 to 1740 and y 50 to 1030, so its centre is (960, 540).
  main.outer = RectF{{180, 50}, {1740, 1030}};
  app.open_or_focus(ToolWindow::ConversionControls, main);
  EXPECT_TRUE(app.is_open(ToolWindow::ConversionControls));
  EXPECT_EQ(app.pending_focus, ToolWindow::ConversionControls);
  EXPECT_TRUE(app.repaint_requested);
  // The expected spawn point is the centre minus fixed offsets: 960-180-64 = 716 and 540-310-36 =
  // 194.
  EXPECT_EQ(app.pending_spawn[0], (Vec2f{960.0f - 180.0f - 64.0f, 540.0f - 310.0f - 36.0f}));

  // Clearing the spawn point lets the test see whether reopening sets it again.
  app.pending_spawn[0].reset();
  app.open_or_focus(ToolWindow::PostRender, main);
  // The window is already open, so focus moves back to it but it gets no new spawn point.
  app.open_or_focus(ToolWindow::ConversionControls, main);
  EXPECT_FALSE(app.pending_spawn[0]) << "an open window keeps its place";
  EXPECT_EQ(app.pending_focus, ToolWindow::ConversionControls);
}

TEST(StartupUiSizes, AcceptsOnlyVersionOneAndClamps) {
  // Missing state or any version but 1 gives the defaults 1.0 and 14. Version 1 keeps its sizes,
  // with zoom clamped to at most 1.75 and font size to at most 26.
  EXPECT_EQ(startup_ui_sizes(std::nullopt), (UiState{1, 1.0f, 14.0f}));
  EXPECT_EQ(startup_ui_sizes(UiState{2, 1.5f, 20.0f}), (UiState{1, 1.0f, 14.0f}));
  EXPECT_EQ(startup_ui_sizes(UiState{1, 5.0f, 20.0f}), (UiState{1, 1.75f, 20.0f}));
  EXPECT_EQ(startup_ui_sizes(UiState{1, 1.2f, 40.0f}), (UiState{1, 1.2f, 26.0f}));
}

TEST(InterfaceZoomLabel, IsAWholePercentage) {
  EXPECT_EQ(interface_zoom_label(1.0f), "100%");
  EXPECT_EQ(interface_zoom_label(0.85f), "85%");
  EXPECT_EQ(interface_zoom_label(1.75f), "175%");
}

TEST(QuibAppWithWorker, ShowsOnlyTheSecondOfTwoJobsQueuedTogether) {
  // This app keeps its own worker, running the passthrough job, so events come from another
  // thread.
  QuibApp app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()});
  app.source_rgba = std::make_shared<const PixelBytes>(16 * 8 * 4, 50);
  app.source_size = ImageSize{16, 8};
  app.queue_render_job("One");
  // The selection is set between the two queues, so only job Two carries the 4x2 crop.
  app.selection = RectF{{0, 0}, {4, 2}};
  app.queue_render_job("Two");
  std::vector<std::string> seen;
  // The deadline keeps a stuck worker from hanging the test; the loop polls about every
  // millisecond and records each new status.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.render_busy && std::chrono::steady_clock::now() < deadline) {
    app.poll_render_events();
    if (seen.empty() || seen.back() != app.status) seen.push_back(app.status);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(app.render_busy) << "the worker never finished";
  EXPECT_EQ(app.status, "Two complete: 4x2 cells from selection 4x2 at 0,0.");
  // No recorded status starts with One, so job One's events never reached the status line even
  // though it was queued first.
  for (const std::string& status : seen) EXPECT_EQ(status.rfind("One", 0), std::string::npos) << status;
  ASSERT_TRUE(app.prepared_rgba);
  // The prepared image covers the whole 16x8 source, 16*8*4 = 512 bytes, not just the selection.
  EXPECT_EQ(app.prepared_rgba->size(), 16u * 8u * 4u);
}

}  // namespace
}  // namespace quib
