// Decoding a 5120 x 2880 photo-like image (the common case: a 5K screenshot or photo) from PNG and
// JPEG files written once into the temp folder; and the 5K wallpaper photo quibconvert is timed on
// (bench/quibconvert_vs_chafa.sh), when it is installed, through both PNG readers and stage by stage:
// inflate (libdeflate and zlib), unfilter, expansion to RGBA, the row pass that does both on one or
// two threads, and the page faults of a fresh pixel buffer. Our reader uses a second thread, so its
// benchmark reports wall time and the whole process's CPU time.

#include <benchmark/benchmark.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/image/png_chunks.h"
#include "quibapp/image/png_filters.h"
#include "quibapp/image/png_readers.h"
#include "quibapp/image/png_row_expander.h"
#include "quibapp/image/png_row_pass.h"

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

// The wallpaper's bytes, its chunk layout and its image data in one piece; empty when not installed.
struct Photo {
  std::vector<std::uint8_t> file;
  std::optional<PngLayout> layout;
  std::vector<std::uint8_t> stream;
  std::size_t filtered_bytes = 0;

  Photo() {
    std::ifstream in("/usr/share/wallpapers/Altai/contents/images/5120x2880.png", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file.empty()) return;
    PngChunkWalk walk = walk_png_chunks(file);
    if (auto* found = std::get_if<PngLayout>(&walk)) layout = *found;
    if (!layout) return;
    for (const auto& piece : layout->image_data) stream.insert(stream.end(), piece.begin(), piece.end());
    filtered_bytes = std::size_t{layout->header.height} * (layout->header.row_bytes() + 1);
  }
};

const Photo* photo(benchmark::State& state) {
  static const Photo loaded;
  if (!loaded.layout) {
    state.SkipWithError("the 5K wallpaper (plasma-workspace-wallpapers) is not installed or not 8-bit");
    return nullptr;
  }
  return &loaded;
}

// Filtered rows of the photo, inflated once.
const std::vector<std::uint8_t>& photo_filtered(const Photo& p) {
  static const std::vector<std::uint8_t> rows = [&p] {
    std::vector<std::uint8_t> out(p.filtered_bytes);
    auto size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &size, p.stream.data(), static_cast<uLong>(p.stream.size()));
    return out;
  }();
  return rows;
}

void unfilter_all(const PngLayout& layout, std::uint8_t* rows) {
  const std::size_t row_bytes = layout.header.row_bytes();
  const std::vector<std::uint8_t> zero(row_bytes, 0);
  const std::uint8_t* prior = zero.data();
  for (std::uint32_t y = 0; y < layout.header.height; ++y) {
    std::uint8_t* row = rows + y * (row_bytes + 1);
    unfilter_png_row(row[0], row + 1, row + 1, prior, row_bytes, layout.header.channels());
    prior = row + 1;
  }
}

void BM_PhotoDecodeFile(benchmark::State& state) {
  if (!photo(state)) return;
  decode_file(state, "/usr/share/wallpapers/Altai/contents/images/5120x2880.png");
}

// The 1080p JPEG photo, decoded by libjpeg-turbo straight into the RGBA buffer, on one core:
// MP_per_s is the decode rate of that core.
void BM_PhotoDecodeJpeg1080p(benchmark::State& state) {
  const std::filesystem::path path = "/usr/share/wallpapers/Path/contents/images/1920x1080.jpg";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    state.SkipWithError("the Path wallpaper (plasma-workspace-wallpapers) is not installed");
    return;
  }
  decode_file(state, path);
  state.counters["MP_per_s"] =
      benchmark::Counter(1920.0 * 1080.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PhotoDecodeOurs(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  for (auto _ : state) {
    auto image = decode_png_ourselves(p->file);
    if (!image || !*image) {
      state.SkipWithError("our reader did not decode the photo");
      return;
    }
    benchmark::DoNotOptimize(image->value().rgba.data());
  }
}

void BM_PhotoDecodeLibpng(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  for (auto _ : state) {
    auto image = decode_png_with_libpng(p->file);
    benchmark::DoNotOptimize(image);
  }
}

// Inflate alone, into a buffer whose pages are already mapped: 0 = libdeflate, 1 = zlib.
void BM_PhotoInflate(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  std::vector<std::uint8_t> out(p->filtered_bytes);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      libdeflate_zlib_decompress(inflater, p->stream.data(), p->stream.size(), out.data(), out.size(), nullptr);
    } else {
      auto size = static_cast<uLongf>(out.size());
      uncompress(out.data(), &size, p->stream.data(), static_cast<uLong>(p->stream.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(inflater);
}

void BM_PhotoUnfilter(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  const std::vector<std::uint8_t>& filtered = photo_filtered(*p);
  std::vector<std::uint8_t> rows(filtered.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(rows.data(), filtered.data(), rows.size());
    state.ResumeTiming();
    unfilter_all(*p->layout, rows.data());
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_PhotoExpand(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  std::vector<std::uint8_t> rows = photo_filtered(*p);
  unfilter_all(*p->layout, rows.data());
  const PngHeader& header = p->layout->header;
  std::vector<std::uint8_t> rgba(std::size_t{header.width} * header.height * 4);
  const RowExpander expander(*p->layout);
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < header.height; ++y) {
      expander.expand(rows.data() + y * (header.row_bytes() + 1) + 1, rgba.data() + std::size_t{y} * header.width * 4,
                      header.width);
    }
    benchmark::DoNotOptimize(rgba.data());
  }
}

// Unfilter and expansion together, as the reader runs them, on 1 or 2 threads (argument), into a
// buffer whose pages are already mapped.
void BM_PhotoRowPass(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  const PngHeader& header = p->layout->header;
  const PngRows rows{photo_filtered(*p).data(), header.row_bytes(), header.channels(), header.width, header.height};
  const RowExpander expander(*p->layout);
  std::vector<std::uint8_t> rgba(std::size_t{header.width} * header.height * 4);
  for (auto _ : state) {
    unfilter_and_expand_png_rows(rows, expander, rgba.data(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(rgba.data());
  }
}

// The kernel's share: a fresh pixel buffer of the photo's size, cleared as the reader's vector
// clears it (our reader decodes inside it and needs no second buffer of that size).
void BM_PhotoFreshPages(benchmark::State& state) {
  const Photo* p = photo(state);
  if (!p) return;
  const std::size_t size = std::size_t{p->layout->header.width} * p->layout->header.height * 4;
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels(size);
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_PhotoDecodeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoDecodeJpeg1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoDecodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PhotoDecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoUnfilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoExpand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoRowPass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PhotoFreshPages)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DecodePng5120x2880)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg5120x2880)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeProgressiveJpeg5120x2880)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quib
