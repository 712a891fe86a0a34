#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <variant>
#include <vector>

#include "quibgui/app/shell/render_worker.h"

namespace quib {
namespace {

// A job whose stages are cheap and leave traces: prepare adds 1 to every byte, build makes a grid as
// large as the pixels it was handed.
struct FakeJob {
  std::atomic<int> prepared{0};
  std::vector<std::vector<std::uint8_t>> built_pixels;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> built_sizes;

  RenderJob job() {
    RenderJob j;
    j.prepare = [this](const RenderRequest& r) {
      ++prepared;
      std::vector<std::uint8_t> out(*r.source_rgba);
      for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(b + 1);
      return out;
    };
    j.build = [this](const RenderRequest&, std::uint64_t w, std::uint64_t h, std::span<const std::uint8_t> px) {
      built_pixels.emplace_back(px.begin(), px.end());
      built_sizes.emplace_back(w, h);
      RenderedPreview preview;
      preview.grid.width = w;
      preview.grid.height = h;
      preview.grid.cells.resize(w * h);
      preview.preview_image.width = static_cast<std::uint32_t>(w * 8);
      preview.preview_image.height = static_cast<std::uint32_t>(h * 16);
      return preview;
    };
    return j;
  }
};

// A 3x2 image whose bytes count up from 0.
SharedRgba counting_image() {
  std::vector<std::uint8_t> px(3 * 2 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(px));
}

RenderRequest request(std::uint64_t id, std::string label, std::optional<PixelRect> selection = std::nullopt) {
  RenderRequest r;
  r.job_id = id;
  r.label = std::move(label);
  r.source_rgba = counting_image();
  r.width = 3;
  r.height = 2;
  r.selection = selection;
  return r;
}

std::vector<RenderEvent> drain(Receiver<RenderEvent>& rx) {
  std::vector<RenderEvent> events;
  std::optional<RenderEvent> e;
  while (rx.try_receive(e) == TryReceive::Value) events.push_back(std::move(*e));
  return events;
}

TEST(RenderWorker, RunsEveryJobInOrderWithTwoProgressMessagesThenTheResult) {
  FakeJob fake;
  auto [req_tx, req_rx] = make_channel<RenderRequest>();
  auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
  ASSERT_TRUE(req_tx.send(request(1, "First")));
  ASSERT_TRUE(req_tx.send(request(2, "Second")));
  { RenderRequestSender closed = std::move(req_tx); }
  // Returns because the request channel closed after the two jobs.
  run_render_worker(std::move(req_rx), std::move(ev_tx), fake.job());

  const std::vector<RenderEvent> events = drain(ev_rx);
  ASSERT_EQ(events.size(), 6u);
  const std::vector<std::pair<std::uint64_t, std::string>> progress_expected = {
      {1, "First: applying pre-render colors and effects..."}, {1, "First: building ANSI preview..."},
      {2, "Second: applying pre-render colors and effects..."}, {2, "Second: building ANSI preview..."}};
  const std::size_t progress_at[] = {0, 1, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* p = std::get_if<RenderProgress>(&events[progress_at[i]]);
    ASSERT_NE(p, nullptr) << "event " << progress_at[i];
    EXPECT_EQ(p->job_id, progress_expected[i].first);
    EXPECT_EQ(p->message, progress_expected[i].second);
  }
  for (std::size_t at : {2u, 5u}) {
    const auto* f = std::get_if<RenderFinished>(&events[at]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->result.job_id, at == 2 ? 1u : 2u);
    EXPECT_EQ(f->result.label, at == 2 ? "First" : "Second");
    EXPECT_EQ(f->result.width, 3u);
    EXPECT_EQ(f->result.height, 2u);
    EXPECT_EQ(f->result.grid.width, 3u);
    ASSERT_NE(f->result.prepared_rgba, nullptr);
    EXPECT_EQ(f->result.prepared_rgba->size(), 24u);
    EXPECT_EQ((*f->result.prepared_rgba)[5], 6) << "the prepared image, not the source";
  }
}

TEST(RenderWorker, ConvertsTheCropButReturnsTheWholePreparedImage) {
  FakeJob fake;
  auto [req_tx, req_rx] = make_channel<RenderRequest>();
  auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
  // The bottom-right pixel alone.
  ASSERT_TRUE(req_tx.send(request(7, "Corner", PixelRect{2, 1, 3, 2})));
  { RenderRequestSender closed = std::move(req_tx); }
  run_render_worker(std::move(req_rx), std::move(ev_tx), fake.job());

  ASSERT_EQ(fake.built_sizes.size(), 1u);
  EXPECT_EQ(fake.built_sizes[0], (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  // Pixel (2, 1) of the prepared image: source bytes 20..23, plus one.
  EXPECT_EQ(fake.built_pixels[0], (std::vector<std::uint8_t>{21, 22, 23, 24}));
  const std::vector<RenderEvent> events = drain(ev_rx);
  ASSERT_EQ(events.size(), 3u);
  const auto& result = std::get<RenderFinished>(events[2]).result;
  EXPECT_EQ(result.selection, (PixelRect{2, 1, 3, 2}));
  EXPECT_EQ(result.prepared_rgba->size(), 24u);
}

TEST(RenderWorker, StopsAtOnceWhenTheUiIsGone) {
  FakeJob fake;
  auto [req_tx, req_rx] = make_channel<RenderRequest>();
  auto [ev_tx, ev_rx] = make_channel<RenderEvent>();
  { RenderEventReceiver gone = std::move(ev_rx); }
  ASSERT_TRUE(req_tx.send(request(1, "Orphan")));
  // The request channel stays open: only the failed send can end the loop.
  run_render_worker(std::move(req_rx), std::move(ev_tx), fake.job());
  EXPECT_EQ(fake.prepared, 0);
}

TEST(CropRgba, CopiesTheRowsOfTheRectangle) {
  const SharedRgba image = counting_image();
  EXPECT_EQ(crop_rgba(*image, 3, PixelRect{1, 0, 3, 2}),
            (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23}));
  EXPECT_TRUE(crop_rgba(*image, 3, PixelRect{1, 1, 1, 2}).empty());
}

}  // namespace
}  // namespace quib
