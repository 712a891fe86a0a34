// Decoding a 5120 x 2880 photo-like image (the common case: a 5K screenshot or photo) from PNG and
// JPEG files written once into the temp folder.

#include <benchmark/benchmark.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibgui/app/image/image_decode.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = synthetic::BENCH_IMAGE_WIDTH;
constexpr std::uint32_t kHeight = synthetic::BENCH_IMAGE_HEIGHT;

void write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
}

// libjpeg's default error handler exits the program; a benchmark writing its own valid input
// never reaches it.
void write_jpeg(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, bool progressive) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgba[std::size_t{cinfo.next_scanline} * kWidth * 4]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

// The three files, written on first use and removed at exit.
struct BenchFiles {
  std::filesystem::path dir;
  std::filesystem::path png, jpeg, progressive_jpeg;

  BenchFiles() {
    dir = std::filesystem::temp_directory_path() / ("quib_decode_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    png = dir / "photo.png";
    jpeg = dir / "photo.jpg";
    progressive_jpeg = dir / "photo_progressive.jpg";
    const std::vector<std::uint8_t>& rgba = synthetic::bench_photo();
    write_png(png, rgba);
    write_jpeg(jpeg, rgba, false);
    write_jpeg(progressive_jpeg, rgba, true);
  }
  ~BenchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const BenchFiles& bench_files() {
  static const BenchFiles files;
  return files;
}

void decode_file(benchmark::State& state, const std::filesystem::path& path) {
  std::error_code ec;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
  for (auto _ : state) {
    auto image = decode_image(path);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image.value().rgba.data());
  }
}

void BM_DecodePng5120x2880(benchmark::State& state) {
  decode_file(state, bench_files().png);
}
void BM_DecodeJpeg5120x2880(benchmark::State& state) {
  decode_file(state, bench_files().jpeg);
}
void BM_DecodeProgressiveJpeg5120x2880(benchmark::State& state) {
  decode_file(state, bench_files().progressive_jpeg);
}

BENCHMARK(BM_DecodePng5120x2880)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg5120x2880)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeProgressiveJpeg5120x2880)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quib
