// Pre-render pipeline timings on synthetic images. Peak memory: run one benchmark alone
// (--benchmark_filter) and read the peak_rss_MB counter, the process's getrusage maximum.
// cpu_ms_per_call is the CPU time of all threads per call.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibcore/prerender/preprocess.h"
#include "quibcore/prerender/row_bands.h"
#include "tests/core/prerender_images.h"

namespace quib {
namespace {

// Gradients, a checker of bands and rings, so every filter and the edge maps have work to do.
std::vector<std::uint8_t> synthetic_image(int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      const int dx = x - w / 2, dy = y - h / 2;
      const long long ring = (static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy) / 4096;
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<std::uint8_t>(((x / 64 + y / 64) % 2) * 160 + (ring % 3) * 40);
      p[3] = 255;
    }
  }
  return out;
}

// CPU time of the whole process (every thread), in milliseconds: under load, wall-clock times
// mostly measure the scheduler, this measures the work.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// With `fresh_planes`, every call starts without the working planes an earlier call kept, as the
// first call for an image of a new size does.
void run_pipeline(benchmark::State& state, const ConversionSettings& settings, bool fresh_planes = false) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const std::vector<std::uint8_t> image = synthetic_image(w, h);
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    if (fresh_planes) box_stream::release_reused_planes();
    PixelBytes out =
        preprocess_source_rgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), image, settings);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cpu_ms_per_call"] =
      (process_cpu_ms() - cpu_start) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.counters["input_MB"] = static_cast<double>(image.size()) / (1024.0 * 1024.0);
}

void BM_PrerenderDefaults(benchmark::State& state) {
  run_pipeline(state, ConversionSettings{});
}
BENCHMARK(BM_PrerenderDefaults)
    ->Args({1920, 1080})
    ->Args({5120, 2880})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrerenderDefaultsFreshPlanes(benchmark::State& state) {
  run_pipeline(state, ConversionSettings{}, true);
}
BENCHMARK(BM_PrerenderDefaultsFreshPlanes)
    ->Args({1920, 1080})
    ->Args({5120, 2880})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same work on one thread: the whole cost of the call, whatever the scheduler does with helpers.
void BM_PrerenderDefaultsOneWorker(benchmark::State& state) {
  set_prerender_worker_count(1);
  run_pipeline(state, ConversionSettings{});
  set_prerender_worker_count(0);
}
BENCHMARK(BM_PrerenderDefaultsOneWorker)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// One streamed box filter of radius 2 on one worker, from a plane to a plane; the second argument
// switches the wide vector paths off (0) or on (1).
void BM_BoxStreamOneWorker(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<float> in(count), out(count);
  for (std::size_t i = 0; i < count; ++i) in[i] = static_cast<float>((i * 2654435761u) >> 8 & 0xFFFFu) / 65535.0f;
  set_prerender_worker_count(1);
  set_wide_vectors_allowed(state.range(2) != 0);
  const double cpu_start = process_cpu_ms();
  const std::size_t uw = static_cast<std::size_t>(w);
  for (auto _ : state) {
    box_stream::box_streamed(box_stream::PlaneSource{in.data(), uw}, box_stream::StoreSink{out.data(), uw, false}, w,
                             h, 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cpu_ms_per_call"] =
      (process_cpu_ms() - cpu_start) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  set_wide_vectors_allowed(true);
  set_prerender_worker_count(0);
}
BENCHMARK(BM_BoxStreamOneWorker)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrerenderPreset(benchmark::State& state, const char* key) {
  ConversionSettings s;
  s.pre_render_effects = pre_render_effects_settings_from_preset(key);
  run_pipeline(state, s);
}
BENCHMARK_CAPTURE(BM_PrerenderPreset, toon_ink, "toon_ink")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PrerenderPreset, soft_watercolor, "soft_watercolor")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PrerenderPreset, halftone_print, "halftone_print")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PrerenderPreset, glitch_scanline, "glitch_scanline")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrerenderEverything(benchmark::State& state) {
  run_pipeline(state, test::everything_at_full_strength());
}
BENCHMARK(BM_PrerenderEverything)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
// Mainly for the memory peak; run it alone for a clean peak_rss_MB.
BENCHMARK(BM_PrerenderEverything)
    ->Args({5120, 2880})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quib
