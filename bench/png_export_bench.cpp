// Encoding the preview picture as PNG: a converted photo at 80 columns and at 500x500 cells
// (4000x8000 pixels), with the size of the file it gives.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/convert/converter.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"

namespace quib {
namespace {

// Arg: columns; 500 also fixes 500 rows.
void BM_EncodePreviewPng(benchmark::State& state) {
  const OutputProfile& profile = OUTPUT_PROFILES[PROFILE_ICE_ANSI];
  ConversionSettings settings = settings_for_profile();
  settings.columns = static_cast<std::uint64_t>(state.range(0));
  if (state.range(0) == 500) {
    settings.auto_rows = false;
    settings.rows = 500;
  }
  const PreviewGrid grid =
      render_preview_from_rgba(profile, settings, synthetic::BENCH_IMAGE_WIDTH, synthetic::BENCH_IMAGE_HEIGHT,
                               synthetic::bench_photo(), nullptr, ConvertOptions{2});
  const RgbaImage image = preview_to_color_image(grid);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = encode_png(image);
    if (!png) {
      state.SkipWithError(png.error().c_str());
      return;
    }
    bytes = png.value().size();
    benchmark::DoNotOptimize(png.value().data());
  }
  state.counters["pixels_M"] = static_cast<double>(image.width * image.height) / 1e6;
  state.counters["file_KB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_EncodePreviewPng)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quib
