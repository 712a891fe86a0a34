// The edge-outline pass after its edge map. BM_OutlineSums is the serial stretch of the pass (the
// threshold sums) and BM_OutlineSumsOneByOne the plain loop it replaces, both on one thread;
// BM_OutlineSumsSplit the same sums on two threads, as the pass runs them on large maps.
// BM_OutlinePass is the whole pass with its edge map, CPU time of all threads. Counters:
// zero_share is the share of exact zeros in the edge map, live_block_share the share of 16-pixel
// blocks holding a pixel above the threshold (the sweep visits those and their neighbours only).
// Image 0 and 1: a synthetic photo at 1920x1080 and 5120x2880; image 2: a real 5120x2880 photo when
// the system's wallpaper is installed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/prerender/edge_effects.h"
#include "quibcore/prerender/edge_map.h"
#include "quibcore/prerender/outline_simd.h"
#include "quibcore/util/worker_pool.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

struct OutlineImage {
  int w = 0, h = 0;
  PixelBytes rgba;
  RawEdgeMap map;
};

const OutlineImage* outline_image(int which) {
  static std::map<int, OutlineImage> cache;
  if (auto found = cache.find(which); found != cache.end()) {
    return found->second.rgba.empty() ? nullptr : &found->second;
  }
  OutlineImage& image = cache[which];
  if (which < 2) {
    image.w = which == 0 ? 1920 : 5120;
    image.h = which == 0 ? 1080 : 2880;
    const auto photo = synthetic::make_photo_like_image(static_cast<std::size_t>(image.w),
                                                        static_cast<std::size_t>(image.h));
    image.rgba.assign(photo.begin(), photo.end());
  } else {
    const std::filesystem::path photo = "/usr/share/wallpapers/Altai/contents/images/5120x2880.png";
    Result<RgbaImage> decoded = decode_image(photo);
    if (!decoded) {
      return nullptr;
    }
    image.w = static_cast<int>(decoded.value().width);
    image.h = static_cast<int>(decoded.value().height);
    image.rgba = std::move(decoded.value().rgba);
  }
  image.map = edge_map_unscaled(image.w, image.h, image.rgba, EdgeMode::XDoG);
  return &image;
}

std::size_t pixel_count(const OutlineImage& image) {
  return static_cast<std::size_t>(image.w) * static_cast<std::size_t>(image.h);
}

void add_map_counters(benchmark::State& state, const OutlineImage& image) {
  const std::size_t count = pixel_count(image);
  const float* raw = image.map.map.get();
  state.counters["zero_share"] =
      static_cast<double>(std::count(raw, raw + count, 0.0f)) / static_cast<double>(count);
  const int blocks = (image.w + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  std::vector<float> maxima(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(image.h));
  const EdgeSums sums = scan_edge_map(raw, image.w, image.h, image.map.peak, maxima.data());
  const float mean = sums.sum / static_cast<float>(count);
  const float threshold =
      std::clamp(mean + 1.55f * std::sqrt(std::max(sums.sum_sq / static_cast<float>(count) - mean * mean, 0.0f)),
                 0.4f, 0.96f);
  const auto live = std::count_if(maxima.begin(), maxima.end(),
                                  [&](float m) { return normalized_edge(m, image.map.peak) > threshold; });
  state.counters["live_block_share"] = static_cast<double>(live) / static_cast<double>(maxima.size());
  state.counters["threshold"] = threshold;
}

// Room for the block maxima of the image's map.
std::vector<float> block_maxima_buffer(const OutlineImage& image) {
  const int blocks = (image.w + OUTLINE_BLOCK - 1) / OUTLINE_BLOCK;
  return std::vector<float>(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(image.h));
}

// The image of the benchmark's argument; null, with the benchmark skipped, when it is missing.
const OutlineImage* image_or_skip(benchmark::State& state) {
  const OutlineImage* image = outline_image(static_cast<int>(state.range(0)));
  if (image == nullptr) {
    state.SkipWithError("photo not installed");
  }
  return image;
}

void BM_OutlineSums(benchmark::State& state) {
  const OutlineImage* image = image_or_skip(state);
  if (image == nullptr) {
    return;
  }
  std::vector<float> maxima = block_maxima_buffer(*image);
  for (auto _ : state) {
    EdgeSums sums = scan_edge_map(image->map.map.get(), image->w, image->h, image->map.peak, maxima.data());
    benchmark::DoNotOptimize(sums);
  }
  add_map_counters(state, *image);
}
BENCHMARK(BM_OutlineSums)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same sums split between two threads, as the pass runs them: wall time of the serial
// stretch, and the CPU time of both threads.
void BM_OutlineSumsSplit(benchmark::State& state) {
  const OutlineImage* image = image_or_skip(state);
  if (image == nullptr) {
    return;
  }
  std::vector<float> maxima = block_maxima_buffer(*image);
  for (auto _ : state) {
    SplitEdgeScan scan(image->map.map.get(), image->w, image->h, image->map.peak, maxima.data());
    run_parallel_tasks(2, 2, [&](int task) { task == 0 ? scan.first_part() : scan.second_part(); });
    EdgeSums sums = scan.finish();
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_OutlineSumsSplit)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_OutlineSumsOneByOne(benchmark::State& state) {
  const OutlineImage* image = image_or_skip(state);
  if (image == nullptr) {
    return;
  }
  const float* raw = image->map.map.get();
  for (auto _ : state) {
    EdgeSums sums;
    for (std::size_t i = 0; i < pixel_count(*image); ++i) {
      const float v = normalized_edge(raw[i], image->map.peak);
      sums.sum += v;
      sums.sum_sq += v * v;
    }
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_OutlineSumsOneByOne)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_OutlinePass(benchmark::State& state) {
  const OutlineImage* image = image_or_skip(state);
  if (image == nullptr) {
    return;
  }
  for (auto _ : state) {
    PixelBytes out = edge_outlined_copy(image->rgba, image->w, image->h, EdgeMode::XDoG, 0.35f);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OutlinePass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace quib
