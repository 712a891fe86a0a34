/*
 * Runs run_render_worker end to end over two channels: requests go in on one, and the worker sends
 * RenderEvent values out on the other. These events are progress messages and finished results.
 * The worker is called on the test's own thread, so the events are drained only after it has
 * returned. One test queues two jobs, closes the request side and checks the order and content of
 * all six events. The other drops the event receiver first and counts how many jobs start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <variant>
#include <vector>

#include "quibapp/shell/render_worker.h"

namespace quib {
namespace {

// A 6x4 image of two colours, small enough for the real job to be quick.
SharedRgba small_image() {
  // Four bytes per pixel for 6 by 4 pixels gives 96 bytes.
  PixelBytes px(6 * 4 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    // i / 4 is the pixel index and % 6 its column, so columns 0 to 2 are the left half. For
    // example, i = 28 is pixel 7, which is column 1 and so on the left.
    const bool left = (i / 4) % 6 < 3;
    px[i] = left ? 200 : 20;
    px[i + 1] = 40;
    px[i + 2] = left ? 20 : 200;
    px[i + 3] = 255;
  }
  return std::make_shared<const PixelBytes>(std::move(px));
}

// Every request uses the 6x4 image and the default profile; only the id, label and selection vary.
RenderRequest request(std::uint64_t id, std::string label, std::optional<PixelRect> selection = std::nullopt) {
  RenderRequest r;
  r.job_id = id;
  r.label = std::move(label);
  r.settings = settings_for_profile();
  r.profile = current_profile(DEFAULT_PROFILE_INDEX);
  r.source_rgba = small_image();
  r.width = 6;
  r.height = 4;
  r.selection = selection;
  return r;
}

// Takes events until try_receive gives anything but Value, without waiting.
std::vector<RenderEvent> drain(Receiver<RenderEvent>& rx) {
  std::vector<RenderEvent> events;
  std::optional<RenderEvent> e;
  while (rx.try_receive(e) == TryReceive::Value) events.push_back(std::move(*e));
  return events;
}

TEST(RenderWorker, RunsEveryJobInOrderWithTwoProgressMessagesThenTheResult) {
  auto [req_tx, req_rx] = make_channel<RenderRequest>();
  auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
  ASSERT_TRUE(req_tx.send(request(1, "First")));
  ASSERT_TRUE(req_tx.send(request(2, "Second", PixelRect{5, 3, 6, 4})));
  { RenderRequestSender closed = std::move(req_tx); }
  // Returns because the request channel closed after the two jobs.
  run_render_worker(std::move(req_rx), std::move(ev_tx), default_render_job());

  const std::vector<RenderEvent> events = drain(ev_rx);
  // Each of the two jobs yields two progress messages and one RenderFinished, so 2 × 3 = 6 events.
  ASSERT_EQ(events.size(), 6u);
  const std::pair<std::uint64_t, std::string> progress_expected[] = {
      {1, "First: applying pre-render colors and effects..."}, {1, "First: building ANSI preview..."},
      {2, "Second: applying pre-render colors and effects..."}, {2, "Second: building ANSI preview..."}};
  // Each job's result comes right after its two messages, so the results sit at 2 and 5 and the
  // progress messages fill the other slots.
  const std::size_t progress_at[] = {0, 1, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* p = std::get_if<RenderProgress>(&events[progress_at[i]]);
    ASSERT_NE(p, nullptr) << "event " << progress_at[i];
    EXPECT_EQ(p->job_id, progress_expected[i].first);
    EXPECT_EQ(p->message, progress_expected[i].second);
  }
  const auto* first = std::get_if<RenderFinished>(&events[2]);
  const auto* second = std::get_if<RenderFinished>(&events[5]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->result.job_id, 1u);
  EXPECT_EQ(first->result.label, "First");
  EXPECT_FALSE(first->result.selection);
  EXPECT_EQ(second->result.job_id, 2u);
  EXPECT_EQ(second->result.selection, (PixelRect{5, 3, 6, 4}));
  for (const RenderJobResult* r : {&first->result, &second->result}) {
    EXPECT_EQ(r->width, 6u);
    EXPECT_EQ(r->height, 4u);
    ASSERT_NE(r->prepared_rgba, nullptr);
    // All 96 bytes come back even though the second request selects only {5, 3, 6, 4}.
    EXPECT_EQ(r->prepared_rgba->size(), 6u * 4u * 4u) << "the whole prepared image, also for a selection";
    EXPECT_GT(r->grid.width, 0u);
    // The preview image is eight pixels wide for each grid cell.
    EXPECT_EQ(r->preview_image.width, r->grid.width * 8);
  }
}

TEST(RenderWorker, StopsAtOnceWhenTheUiIsGone) {
  std::atomic<int> jobs_started{0};
  // Wraps the real job only to count how many times it is entered.
  const RenderJob counting = [&](RenderRequest r, const RenderProgressCallback& progress) {
    ++jobs_started;
    return default_render_job()(std::move(r), progress);
  };
  auto [req_tx, req_rx] = make_channel<RenderRequest>();
  auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
  { RenderEventReceiver gone = std::move(ev_rx); }
  ASSERT_TRUE(req_tx.send(request(1, "Orphan")));
  ASSERT_TRUE(req_tx.send(request(2, "Never run")));
  // The request channel stays open: only the failed send can end the loop.
  run_render_worker(std::move(req_rx), std::move(ev_tx), counting);
  // The first job starts, its events cannot be sent, and the worker returns without taking the
  // second request.
  EXPECT_EQ(jobs_started, 1);
}

}  // namespace
}  // namespace quib
