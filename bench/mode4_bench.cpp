#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/convert/converter.h"
#include "quibcore/fonts/cp437_font.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

constexpr std::size_t IMAGE_WIDTH = synthetic::BENCH_IMAGE_WIDTH;
constexpr std::size_t IMAGE_HEIGHT = synthetic::BENCH_IMAGE_HEIGHT;

// A loaded bank (CP437 with a few reshaped slots), so that all 130 extended candidates are tried.
SharedFontBank loaded_bank() {
  auto bank = std::make_shared<FontBank>(cp437_font_8x16());
  for (std::size_t y = 0; y < FONT_GLYPH_HEIGHT; ++y) {
    (*bank)[0xC4 * FONT_GLYPH_HEIGHT + y] = y < 8 ? 0xFF : 0x00;
    (*bank)[0xC5 * FONT_GLYPH_HEIGHT + y] = y % 2 == 0 ? 0xAA : 0x55;
  }
  return bank;
}

// Args: scan resolution, loaded bank (0 or 1), threads (0: one per hardware thread).
void BM_Mode4Photo(benchmark::State& state) {
  const OutputProfile& profile = OUTPUT_PROFILES[PROFILE_XBIN];
  ConversionSettings settings = settings_for_profile();
  settings.mode = ConversionMode::XbinFont;
  settings.columns = 500;
  settings.auto_rows = false;
  settings.rows = 500;
  settings.geometric_scan.scan_resolution = static_cast<ScanResolution>(state.range(0));
  const SharedFontBank bank = state.range(1) != 0 ? loaded_bank() : nullptr;
  // Every iteration is a first conversion: no nearest-colour memo carried over from the last one.
  ConvertOptions options{static_cast<unsigned>(state.range(2))};
  options.reuse_palette_lookup = false;
  const std::vector<std::uint8_t>& pixels = synthetic::bench_photo();
  for (auto _ : state) {
    PreviewGrid grid =
        render_preview_from_rgba(profile, settings, IMAGE_WIDTH, IMAGE_HEIGHT, pixels, bank, options);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_Mode4Photo)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 0}})
    ->ArgNames({"resolution", "loaded", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quib
