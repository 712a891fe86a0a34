// The stages of one quibconvert input with the default settings, each on its own, at 80 columns
// (ANSI) and at 500 x 500 cells (XBIN): decode, pre-render, convert, file bytes. The photo is the
// synthetic 5120 x 2880 one written as PNG, or the PNG named by QUIB_BENCH_PHOTO (for example the
// wallpaper bench/quibconvert_vs_chafa.sh uses), so the split can be compared with that script.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/convert/converter.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/prerender/preprocess.h"
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/xbin_writer.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

// The photo file, written once when QUIB_BENCH_PHOTO names none, and its decoded pixels.
struct StagePhoto {
  std::filesystem::path scratch;
  std::filesystem::path path;
  RgbaImage image;

  StagePhoto() {
    if (const char* named = std::getenv("QUIB_BENCH_PHOTO"); named && *named) {
      path = named;
    } else {
      scratch = std::filesystem::temp_directory_path() / ("quib_stages_bench_" + std::to_string(::getpid()));
      std::filesystem::create_directories(scratch);
      path = scratch / "photo.png";
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      png.width = synthetic::BENCH_IMAGE_WIDTH;
      png.height = synthetic::BENCH_IMAGE_HEIGHT;
      png.format = PNG_FORMAT_RGBA;
      png_image_write_to_file(&png, path.c_str(), 0, synthetic::bench_photo().data(), 0, nullptr);
    }
    if (auto decoded = decode_image(path)) image = std::move(decoded).value();
  }
  ~StagePhoto() {
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
  }
};

const StagePhoto& stage_photo() {
  static const StagePhoto photo;
  return photo;
}

// quibconvert's settings for `-c columns` and, when given, `-r rows`.
ConversionSettings settings_for(std::uint64_t columns, std::optional<std::uint64_t> rows) {
  ConversionSettings settings = settings_for_profile();
  settings.columns = columns;
  if (rows) {
    settings.rows = *rows;
    settings.auto_rows = false;
  }
  return settings;
}

const OutputProfile& default_profile() {
  return current_profile(DEFAULT_PROFILE_INDEX);
}

bool have_photo(benchmark::State& state) {
  if (stage_photo().image.rgba.empty()) {
    state.SkipWithError("the photo could not be decoded");
    return false;
  }
  return true;
}

const PixelBytes& prepared_photo() {
  static const PixelBytes prepared =
      preprocess_source_rgba(stage_photo().image.width, stage_photo().image.height, stage_photo().image.rgba,
                             settings_for_profile());
  return prepared;
}

// Arguments: columns and rows; rows 0 means automatic rows.
ConversionSettings settings_of(const benchmark::State& state) {
  const auto rows = static_cast<std::uint64_t>(state.range(1));
  return settings_for(static_cast<std::uint64_t>(state.range(0)),
                      rows == 0 ? std::nullopt : std::optional<std::uint64_t>(rows));
}

PreviewGrid convert_photo(const ConversionSettings& settings) {
  const RgbaImage& image = stage_photo().image;
  return render_preview_from_rgba(default_profile(), settings, image.width, image.height, prepared_photo(),
                                  nullptr);
}

void BM_QuibconvertStage_Decode(benchmark::State& state) {
  if (!have_photo(state)) return;
  for (auto _ : state) {
    auto image = decode_image(stage_photo().path);
    benchmark::DoNotOptimize(image.value().rgba.data());
  }
}

void BM_QuibconvertStage_Prerender(benchmark::State& state) {
  if (!have_photo(state)) return;
  const RgbaImage& image = stage_photo().image;
  const ConversionSettings settings = settings_for_profile();
  for (auto _ : state) {
    auto prepared = preprocess_source_rgba(image.width, image.height, image.rgba, settings);
    benchmark::DoNotOptimize(prepared.data());
  }
}

void BM_QuibconvertStage_Convert(benchmark::State& state) {
  if (!have_photo(state)) return;
  const ConversionSettings settings = settings_of(state);
  prepared_photo();
  for (auto _ : state) {
    PreviewGrid grid = convert_photo(settings);
    benchmark::DoNotOptimize(grid.cells.data());
  }
}

// ANSI at 80 columns as the comparison script writes it, XBIN for the large grid.
void BM_QuibconvertStage_FileBytes(benchmark::State& state) {
  if (!have_photo(state)) return;
  const PreviewGrid grid = convert_photo(settings_of(state));
  const bool ansi = state.range(0) <= 80;
  for (auto _ : state) {
    const std::size_t size = ansi ? ansi16_file_bytes(grid).value().size()
                                  : xbin_file_bytes(grid, default_profile().color_mode).value().bytes.size();
    benchmark::DoNotOptimize(size);
  }
}

BENCHMARK(BM_QuibconvertStage_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuibconvertStage_Prerender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuibconvertStage_Convert)->Args({80, 0})->Args({500, 500})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuibconvertStage_FileBytes)->Args({80, 0})->Args({500, 500})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quib
