// The bilateral blur (pairs of pixels sharing one exponent, weighted sums over vectors of pixels)
// against its window-by-window definition, bit for bit, at a fuzzed thread count on both vector
// paths.
// Input layout: width (2 bytes, 1..300), height (1..64), radius (-1..5), strength byte, workers
// (1..4), value kind, then the bytes the pixels are made from (repeated to fill the image).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/differential.h"
#include "quibcore/prerender/bilateral_filter_plain.h"
#include "quibcore/prerender/window_filters.h"

namespace {

// Strengths as the settings hold them (0..1), and some past either end, which the filter takes as
// they are.
float strength_from(std::uint8_t b) {
  return b < 240 ? static_cast<float>(b) / 239.0f : (b < 248 ? -0.5f : 1.0f) * static_cast<float>(b - 236);
}

// Channel values in 0..1: bytes as the pipeline makes them, finer steps, or only the two ends
// (equal neighbours and the largest differences).
float channel_from(const quib::fuzz::Tiles& tiles, std::size_t i, int kind) {
  switch (kind) {
    case 0: return static_cast<float>(tiles.byte(i)) / 255.0f;
    case 1: return static_cast<float>(tiles.byte(2 * i) | tiles.byte(2 * i + 1) << 8) / 65535.0f;
    default: return tiles.byte(i) < 128 ? 0.0f : 1.0f;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::Input in(data, size);
  const int w = in.in_range(1, 300);
  // At most about 4 000 pixels: the plain form takes up to 49 taps a pixel, each with two
  // exponentials.
  const int h = std::min(in.in_range(1, 64), std::max(1, 4000 / w));
  const int radius = in.in_range(-1, 5);
  const float strength = strength_from(in.byte());
  const int workers = in.in_range(1, 4);
  const int kind = in.byte() % 3;
  const quib::fuzz::Tiles tiles(in.rest());

  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  quib::PixelBuffer pixels(n);
  for (std::size_t i = 0; i < n; ++i) {
    pixels[i] = {channel_from(tiles, 3 * i, kind), channel_from(tiles, 3 * i + 1, kind),
                 channel_from(tiles, 3 * i + 2, kind)};
  }
  const quib::PixelBuffer plain = quib::plain::bilateral(pixels, w, h, radius, strength);

  const std::string what = std::to_string(w) + "x" + std::to_string(h) + ", radius " + std::to_string(radius) +
                           ", strength " + std::to_string(strength);
  quib::fuzz::on_each_prerender_path(workers, [&](const std::string& path) {
    quib::fuzz::require_same_records<quib::Rgbf>(quib::blur_pixels_bilateral(pixels, w, h, radius, strength), plain,
                                                 "blur_pixels_bilateral " + what + ", " + path);
    // Into a buffer left over from an image of another size, as the pipeline reuses its buffers.
    quib::PixelBuffer out(n / 2 + 3, quib::Rgbf{-1.0f, 2.0f, -3.0f});
    quib::blur_pixels_bilateral_into(pixels, out, w, h, radius, strength);
    quib::fuzz::require_same_records<quib::Rgbf>(out, plain, "blur_pixels_bilateral_into " + what + ", " + path);
  });
  return 0;
}
