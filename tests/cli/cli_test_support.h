#pragma once
// Helpers of the quibconvert tests: a scratch folder, small PNG inputs written by the test, file
// reading and an in-process run of the command line with its streams captured.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quibcli/batch_run.h"
#include "quibcore/util/rgba_image.h"
#include "quibgui/app/export/png_export.h"

namespace quib::testing {

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("quibcli_test_" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, Bytes(text.begin(), text.end()));
}

// A colourful opaque test picture: a gradient with a bright square and dark bars.
inline RgbaImage test_picture(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  image.rgba.reserve(image.byte_count());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool square = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
      const bool bar = (x / 6) % 3 == 0;
      image.rgba.push_back(square ? 250 : static_cast<std::uint8_t>(x * 255 / width));
      image.rgba.push_back(square ? 240 : static_cast<std::uint8_t>(y * 255 / height));
      image.rgba.push_back(bar ? 30 : 180);
      image.rgba.push_back(255);
    }
  }
  return image;
}

inline std::filesystem::path write_png(const std::filesystem::path& path, const RgbaImage& image) {
  auto png = quib::encode_png(image);
  EXPECT_TRUE(png.has_value());
  if (png) write_bytes(path, png.value());
  return path;
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline CliRun run_cli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = run_quibconvert(args, {out, err, false});
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace quib::testing
