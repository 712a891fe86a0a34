#pragma once
// Helpers for the image decoding tests: a scratch folder and small encoders built on the reference
// codec libraries, so that every test image is made by the test itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quibcore/util/rgba_image.h"
#include "quibapp/image/png_filters_plain.h"

namespace quib::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes the bytes to a file of that name in the folder and returns its path.
  std::filesystem::path write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

// The value a PNG row filter (0 to 4) predicts from the left (a), above (b) and upper-left (c)
// samples, as the format defines it; written out independently of the reader.
using plain::png_predictor;

// A deterministic stream of pseudo-random numbers for filling test images.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  std::uint32_t state_;
};

// A smooth photo-like RGBA image (gradients, a little noise), opaque unless with_alpha.
RgbaImage smooth_image(std::uint32_t width, std::uint32_t height, bool with_alpha, std::uint32_t seed = 1);

// PNG written with libpng. `rows` holds the packed rows exactly as the PNG stores them (before
// filtering); palette is RGB triples, trns the raw tRNS chunk payload (empty for none).
struct PngSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 0;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<Bytes> rows;
  Bytes palette;
  Bytes trns;
};
Bytes encode_png(const PngSpec& png_layout);

enum class JpegKind { Gray, Rgb, Progressive, AdobeCmyk };
// JPEG written with libjpeg at the given quality; the image's RGB (or, for AdobeCmyk, its four
// bytes taken as inverted C, M, Y, K) is what gets stored.
Bytes encode_jpeg(const RgbaImage& image, JpegKind kind, int quality = 95);
// A valid progressive grey JPEG whose scan script has the given number of scans (at most 704).
Bytes encode_jpeg_with_scans(std::uint32_t width, std::uint32_t height, int scans);

// GIF written with giflib: one frame of palette indices placed at (left, top) on the screen.
struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int transparent_index = -1;
  std::vector<std::uint8_t> indices;  // width * height, row-major
  Bytes local_palette;                // RGB triples; empty = use the global one
};
Bytes encode_gif(int screen_width, int screen_height, const Bytes& global_palette,
                 const std::vector<GifFrame>& frames);

Bytes encode_webp(const RgbaImage& image, bool lossless, float quality = 90.0f);

// An animated WebP assembled chunk by chunk from lossless frames; offsets must be even.
struct WebpFrame {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  RgbaImage image;
  bool blend = true;
};
Bytes encode_animated_webp(std::uint32_t canvas_width, std::uint32_t canvas_height,
                           const std::vector<WebpFrame>& frames);

// Largest difference between corresponding bytes of two equally sized images, and the mean one.
struct ImageDifference {
  int max = 0;
  double mean = 0.0;
};
ImageDifference difference(const RgbaImage& a, const RgbaImage& b);

}  // namespace quib::test
