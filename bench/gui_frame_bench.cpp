// The UI thread while the worker converts a 5120x2880 image: a slider dragged across frames queues
// one job per frame, and every frame still costs only drawing, never the conversion.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "quibapp/shell/quib_app.h"
#include "tests/gui/imgui_harness.h"

namespace quib {
namespace {

SharedRgba photo_like(std::uint64_t w, std::uint64_t h) {
  PixelBytes px(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(y * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
      p[3] = 255;
    }
  return std::make_shared<const PixelBytes>(std::move(px));
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_FrameWhileWorkerConverts5120x2880(benchmark::State& state) {
  testing::ImGuiHarness ui;
  QuibApp app(QuibAppStartup{{}, std::nullopt, default_render_job()});
  app.source_rgba = photo_like(5120, 2880);
  app.source_size = ImageSize{5120, 2880};
  // The first frames build the font atlas; that happens once per run, not per frame.
  for (int i = 0; i < 3; ++i) ui.app_frame(app);
  double worst_ms = 0.0;
  std::int64_t frames_behind = 0;
  float brightness = 0.0f;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A slider moved this frame: a new job per changed frame, exactly as the tool windows queue them.
    brightness = brightness > 0.5f ? 0.0f : brightness + 0.01f;
    app.settings.pre_render_colors.brightness = brightness;
    app.queue_render_job("Applying pre-render colors");
    ui.app_frame(app);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst_ms = std::max(worst_ms, ms);
    frames_behind += app.render_busy ? 1 : 0;
  }
  state.counters["worst_frame_ms"] = worst_ms;
  state.counters["frames_while_busy"] = static_cast<double>(frames_behind);
}
BENCHMARK(BM_FrameWhileWorkerConverts5120x2880)->Iterations(60)->Unit(benchmark::kMillisecond);

// Memory after 100 jobs, one at a time, against memory after the first few.
void BM_HundredJobsMemory(benchmark::State& state) {
  testing::ImGuiHarness ui;
  QuibApp app(QuibAppStartup{{}, std::nullopt, default_render_job()});
  app.source_rgba = photo_like(640, 360);
  app.source_size = ImageSize{640, 360};
  const auto run_job = [&] {
    app.queue_render_job("Applying postrender");
    while (app.render_busy) {
      ui.app_frame(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  long after_first_few = 0;
  long after_hundred = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) run_job();
    after_first_few = resident_kib();
    for (int i = 5; i < 100; ++i) run_job();
    after_hundred = resident_kib();
  }
  state.counters["rss_after_5_jobs_kib"] = static_cast<double>(after_first_few);
  state.counters["rss_after_100_jobs_kib"] = static_cast<double>(after_hundred);
}
BENCHMARK(BM_HundredJobsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
