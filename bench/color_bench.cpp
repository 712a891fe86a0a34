// nearest_palette_index, plain and through NearestPaletteLookup, for every metric on both palettes.
//
//   quib_bench --benchmark_filter=Nearest
//
// Plain: the uncached search. LookupWarm: every colour already in the table (the steady state of
// a conversion). LookupCold: a fresh lookup per iteration over distinct random colours, so every
// call is a miss plus its share of building the lookup. LookupImage and LookupJob: a fresh lookup
// per iteration over an image-like stream (2M samples; 8M samples as in a 500 x 500-cell job), the
// amortised cost per call in a conversion. LookupJobMisses: the job's distinct colours only, the
// cost of one miss.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "quibcore/color/nearest_palette.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

std::vector<Rgbf> random_colors(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> channel(0.0f, 1.0f);
  std::vector<Rgbf> colors(count);
  for (Rgbf& c : colors) {
    c.r = channel(rng);
    c.g = channel(rng);
    c.b = channel(rng);
  }
  return colors;
}

// Samples in the order a conversion takes them: cells of cell_w x cell_h samples, row-major, over a
// smooth synthetic photograph (slow colour waves plus a little grain) of 2048 x 1024 points
// stretched over width x height samples, so that neighbouring samples have similar colours as
// they do in real images.
std::vector<Rgbf> image_like_stream(int width, int height, int cell_w, int cell_h) {
  std::mt19937 rng(5u);
  std::uniform_real_distribution<float> grain(-0.003f, 0.003f);
  const float sx = 2048.0f / static_cast<float>(width);
  const float sy = 1024.0f / static_cast<float>(height);
  const auto at = [&](int x, int y) {
    const float fx = static_cast<float>(x) * sx;
    const float fy = static_cast<float>(y) * sy;
    return Rgbf{0.5f + 0.45f * std::sin(fx * 0.0027f + fy * 0.001f) + grain(rng),
                0.5f + 0.4f * std::sin(fy * 0.0022f - fx * 0.0008f + 1.0f) + grain(rng),
                0.45f + 0.4f * std::sin((fx + fy) * 0.0015f + 2.0f) + grain(rng)};
  };
  std::vector<Rgbf> stream;
  stream.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int cy = 0; cy < height; cy += cell_h) {
    for (int cx = 0; cx < width; cx += cell_w) {
      for (int y = cy; y < cy + cell_h; ++y) {
        for (int x = cx; x < cx + cell_w; ++x) {
          stream.push_back(at(x, y));
        }
      }
    }
  }
  return stream;
}

// The distinct quantised colours of a stream, in the order the stream first meets them.
std::vector<Rgbf> first_seen(const std::vector<Rgbf>& colors) {
  std::vector<bool> seen(std::size_t{1} << 24);
  std::vector<Rgbf> firsts;
  for (const Rgbf& c : colors) {
    const std::uint32_t p = pack_rgb(quantize_rgb(c));
    if (!seen[p]) {
      seen[p] = true;
      firsts.push_back(c);
    }
  }
  return firsts;
}

std::size_t distinct_colors(const std::vector<Rgbf>& colors) { return first_seen(colors).size(); }

const Palette& bench_palette(const benchmark::State& state) {
  return palette_for_profile(static_cast<std::uint8_t>(state.range(0)));
}
ColorMetric bench_metric(const benchmark::State& state) { return static_cast<ColorMetric>(state.range(1)); }

void label(benchmark::State& state) {
  state.SetLabel(std::string(state.range(0) >= 2 ? "256 " : "16 ") +
                 std::string(color_metric_label(bench_metric(state))));
}

void BM_NearestPlain(benchmark::State& state) {
  const Palette& palette = bench_palette(state);
  const ColorMetric metric = bench_metric(state);
  const std::vector<Rgbf> colors = random_colors(4096, 1u);
  for (auto _ : state) {
    for (const Rgbf& c : colors) {
      benchmark::DoNotOptimize(nearest_palette_index(c, palette, metric));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colors.size()));
  label(state);
}

void BM_NearestLookupWarm(benchmark::State& state) {
  const NearestPaletteLookup lookup(bench_palette(state), bench_metric(state));
  const std::vector<Rgbf> colors = random_colors(65536, 2u);
  for (const Rgbf& c : colors) {
    lookup.nearest(c);
  }
  for (auto _ : state) {
    for (const Rgbf& c : colors) {
      benchmark::DoNotOptimize(lookup.nearest(c));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colors.size()));
  label(state);
}

void BM_NearestLookupCold(benchmark::State& state) {
  const Palette& palette = bench_palette(state);
  const ColorMetric metric = bench_metric(state);
  const std::vector<Rgbf> colors = random_colors(4096, 3u);
  for (auto _ : state) {
    const NearestPaletteLookup lookup(palette, metric);
    for (const Rgbf& c : colors) {
      benchmark::DoNotOptimize(lookup.nearest(c));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colors.size()));
  label(state);
}

// A fresh lookup per iteration over a whole stream: the amortised cost per call in a conversion,
// reported as `per_item` (CPU time per call).
void run_stream(benchmark::State& state, const std::vector<Rgbf>& stream, std::size_t distinct,
                const char* per_item = "per_call") {
  const Palette& palette = bench_palette(state);
  const ColorMetric metric = bench_metric(state);
  for (auto _ : state) {
    const NearestPaletteLookup lookup(palette, metric);
    for (const Rgbf& c : stream) {
      benchmark::DoNotOptimize(lookup.nearest(c));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.counters["distinct"] = static_cast<double>(distinct);
  state.counters[per_item] = benchmark::Counter(static_cast<double>(stream.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
  label(state);
}

// 2.1M samples of 4 x 4 per cell over 2048 x 1024 points; about 189k distinct colours.
void BM_NearestLookupImage(benchmark::State& state) {
  static const std::vector<Rgbf> stream = image_like_stream(2048, 1024, 4, 4);
  static const std::size_t distinct = distinct_colors(stream);
  run_stream(state, stream, distinct);
}

// A 500 x 500-cell job at the converter's densest sampling, 4 x 8 samples per cell: 8M calls
// with about 190k distinct colours, as a converter job makes them.
void BM_NearestLookupJob(benchmark::State& state) {
  static const std::vector<Rgbf> stream = image_like_stream(2000, 4000, 4, 8);
  static const std::size_t distinct = distinct_colors(stream);
  run_stream(state, stream, distinct);
}

// The job's distinct colours alone, in the order the job first meets them: every call is a miss
// that may start from a neighbour's answer, as in the job. per_miss is the CPU time of one miss.
void BM_NearestLookupJobMisses(benchmark::State& state) {
  static const std::vector<Rgbf> misses = first_seen(image_like_stream(2000, 4000, 4, 8));
  run_stream(state, misses, misses.size(), "per_miss");
}

void all_palettes_and_metrics(benchmark::internal::Benchmark* b) {
  for (int mode : {0, 2}) {
    for (int m = 0; m < COLOR_METRIC_COUNT; ++m) {
      b->Args({mode, m});
    }
  }
  b->ArgNames({"color_mode", "metric"});
}

BENCHMARK(BM_NearestPlain)->Apply(all_palettes_and_metrics);
BENCHMARK(BM_NearestLookupWarm)->Apply(all_palettes_and_metrics);
BENCHMARK(BM_NearestLookupCold)->Apply(all_palettes_and_metrics);
BENCHMARK(BM_NearestLookupImage)->Apply(all_palettes_and_metrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestLookupJob)->Apply(all_palettes_and_metrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestLookupJobMisses)->Apply(all_palettes_and_metrics)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
