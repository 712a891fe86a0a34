#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/convert/converter.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/enums.h"
#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

constexpr std::size_t IMAGE_WIDTH = synthetic::BENCH_IMAGE_WIDTH;
constexpr std::size_t IMAGE_HEIGHT = synthetic::BENCH_IMAGE_HEIGHT;

// Args: profile index, columns (rows follow the aspect when 0), colour metric, mode, threads, and
// whether the nearest-colour memo is kept between conversions (1, as re-renders run) or every
// conversion starts from an empty one (0, the first conversion of a palette and metric).
void BM_ConvertPhoto(benchmark::State& state) {
  const OutputProfile& profile = OUTPUT_PROFILES[static_cast<std::size_t>(state.range(0))];
  ConversionSettings settings = settings_for_profile();
  settings.use_ice = profile.color_mode == COLOR_MODE_ICE;
  settings.use_ansi_256 = profile.color_mode == COLOR_MODE_ANSI_256;
  settings.columns = static_cast<std::uint64_t>(state.range(1));
  if (state.range(1) == 500) {
    settings.auto_rows = false;
    settings.rows = 500;
  }
  settings.geometric_scan.color_metric = static_cast<ColorMetric>(state.range(2));
  settings.mode = static_cast<ConversionMode>(state.range(3));
  const ConvertOptions options{static_cast<unsigned>(state.range(4)), state.range(5) != 0};
  const std::vector<std::uint8_t>& pixels = synthetic::bench_photo();
  for (auto _ : state) {
    PreviewGrid grid = render_preview_from_rgba(profile, settings, IMAGE_WIDTH, IMAGE_HEIGHT, pixels, nullptr, options);
    benchmark::DoNotOptimize(grid);
  }
}

void photo_cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"profile", "cols", "metric", "mode", "threads", "memo"});
  const int none = static_cast<int>(ColorMetric::None);
  const int ciede = static_cast<int>(ColorMetric::Ciede2000);
  for (int columns : {80, 500}) {
    for (int profile : {static_cast<int>(PROFILE_DOS_ANSI), static_cast<int>(PROFILE_ICE_ANSI),
                        static_cast<int>(PROFILE_ANSI_256)}) {
      for (int metric : {none, ciede}) {
        for (int memo : {0, 1}) {
          b->Args({profile, columns, metric, 0, 2, memo});
        }
      }
    }
  }
  // The ramp modes, and single-threaded runs that show the work of one conversion.
  const int ice = static_cast<int>(PROFILE_ICE_ANSI);
  for (int memo : {0, 1}) {
    b->Args({ice, 500, none, 1, 2, memo});
    b->Args({ice, 500, none, 2, 2, memo});
  }
  b->Args({ice, 80, none, 0, 1, 0});
  b->Args({ice, 500, none, 0, 1, 0});
  // Every metric on the two outputs whose cells differ most (256 colours, and the restricted
  // backgrounds of DOS ANSI), the first conversion of its palette and metric; None and CIEDE2000
  // at 500 columns are already above.
  for (int profile : {static_cast<int>(PROFILE_DOS_ANSI), static_cast<int>(PROFILE_ANSI_256)}) {
    for (int metric = 0; metric < COLOR_METRIC_COUNT; ++metric) {
      if (metric != none && metric != ciede) {
        b->Args({profile, 500, metric, 0, 2, 0});
      }
    }
  }
}
// CPU time counts every thread of the process: under load it is the steadier figure.
BENCHMARK(BM_ConvertPhoto)->Apply(photo_cases)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace quib
