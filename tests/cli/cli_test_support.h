#pragma once
// Helpers of the quibconvert tests: small PNG inputs written by the test and an in-process run of
// the command line with its streams captured. Scratch folders and file access are the writer tests'.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "quibcli/batch_run.h"
#include "quibcore/util/rgba_image.h"
#include "quibapp/export/png_export.h"
#include "tests/app/writer_test_support.h"

namespace quib::testing {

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
  if (png) write_file(path, png.value());
  return path;
}

inline std::string text_of(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline CliRun run_cli(const std::vector<std::string>& args, const CliEnvironment& environment = cli_environment()) {
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = run_quibconvert(args, {out, err, false}, environment);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace quib::testing
