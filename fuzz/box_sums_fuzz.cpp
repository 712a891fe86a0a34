// The box filters (single maps, streamed rows, two filters chained in one sweep, the pixel box and
// Gaussian blurs) against the two-pass running sums of their definition, bit for bit, at a fuzzed
// thread count on both vector paths.
// Input layout: width (2 bytes, 1..700), height (1..80), three radius bytes, workers (1..4), value
// kind, then the bytes the map's values are made from (repeated to fill it).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/differential.h"
#include "quibcore/prerender/box_blur.h"
#include "quibcore/prerender/box_blur_plain.h"
#include "quibcore/prerender/box_stream.h"

namespace {

using quib::FloatMap;
using quib::PixelBuffer;

// Most radii stay below the widths of one row group and the wide rows' limit; some reach far past
// the image.
int radius_from(std::uint8_t b) {
  return b < 192 ? b % 24 : b - 160;
}

// Keeps both filters' rows and the intermediate row, and reports the largest first value (at least 0).
struct ChainCapture {
  FloatMap* first;
  FloatMap* second;
  FloatMap* mid;
  std::size_t w;
  float operator()(int y, std::size_t x0, const float* const* v, std::size_t n, const float* m) const {
    const std::size_t at = static_cast<std::size_t>(y) * w + x0;
    float best = 0.0f;
    for (std::size_t f = 0; f < n; ++f) {
      (*first)[at + f] = v[0][f];
      (*second)[at + f] = v[1][f];
      (*mid)[at + f] = m[f];
      best = v[0][f] > best ? v[0][f] : best;
    }
    return best;
  }
};

float largest_or_zero(const FloatMap& map) {
  float best = 0.0f;
  for (float v : map) best = v > best ? v : best;
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::Input in(data, size);
  const int w = in.in_range(1, 700);
  // At most about 6 000 values, so that one input stays quick under the sanitizers; that still
  // holds several bands (widths from 256 on) and rings that wrap (heights past 2r + 18).
  const int h = std::min(in.in_range(1, 80), std::max(1, 6000 / w));
  const int r = radius_from(in.byte());
  const int r2 = radius_from(in.byte());
  const int r3 = radius_from(in.byte());
  const int workers = in.in_range(1, 4);
  const auto kind = static_cast<quib::fuzz::ValueKind>(in.byte() % quib::fuzz::VALUE_KIND_COUNT);
  const quib::fuzz::Tiles tiles(in.rest());

  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const auto uw = static_cast<std::size_t>(w);
  FloatMap map(n);
  for (std::size_t i = 0; i < n; ++i) map[i] = quib::fuzz::value_at(tiles, i, kind);
  // Pixels for the pixel blurs: the map's values in 0..1 as the pipeline hands them over, each
  // channel from a different place of the map.
  PixelBuffer pixels(n);
  for (std::size_t i = 0; i < n; ++i) {
    pixels[i] = {quib::clamp01(map[i]), quib::clamp01(map[(i + 1) % n]), quib::clamp01(map[(i + 7) % n])};
  }

  const std::string size_text = std::to_string(w) + "x" + std::to_string(h);
  const FloatMap plain = quib::plain::box_filter(map, w, h, r);
  // The chain's intermediate map is the first filter's: `plain`.
  const FloatMap plain_first = quib::plain::box_filter(plain, w, h, r2);
  const FloatMap plain_second = quib::plain::box_filter(plain, w, h, r3);
  const PixelBuffer plain_box = r > 0 ? quib::plain::blur_pixels(pixels, w, h, {r}) : pixels;
  const auto gauss = quib::gaussian_radii(r);
  const PixelBuffer plain_gaussian =
      r > 0 ? quib::plain::blur_pixels(pixels, w, h, {gauss[0], gauss[1], gauss[2]}) : pixels;

  quib::fuzz::on_each_prerender_path(workers, [&](const std::string& path) {
    const std::string what = size_text + ", " + path;
    const std::string radius = ", radius " + std::to_string(r);
    quib::fuzz::require_same_floats(quib::box_blur(map, w, h, r), plain, "box_blur " + what + radius);

    FloatMap in_place = map;
    quib::box_blur_in_place(in_place, w, h, r);
    quib::fuzz::require_same_floats(in_place, plain, "box_blur_in_place " + what + radius);

    FloatMap streamed(n, -9.0f);
    quib::box_stream::box_streamed(quib::plain::PoisonedSource{map.data(), uw},
                                   quib::box_stream::StoreSink{streamed.data(), uw, false}, w, h, r);
    quib::fuzz::require_same_floats(streamed, plain, "box_streamed from made rows " + what + radius);

    FloatMap first(n, -9.0f), second(n, -9.0f), mid(n, -9.0f);
    const float best = quib::box_stream::box_streamed_chain<2>(
        quib::plain::PoisonedSource{map.data(), uw}, r, ChainCapture{&first, &second, &mid, uw}, w, h,
        quib::box_stream::Radii<2>{r2, r3});
    const std::string chain = what + ", radius " + std::to_string(r) + " then " + std::to_string(r2) + " and " +
                              std::to_string(r3);
    quib::fuzz::require_same_floats(mid, plain, "box_streamed_chain, first filter, " + chain);
    quib::fuzz::require_same_floats(first, plain_first, "box_streamed_chain, second filters (1), " + chain);
    quib::fuzz::require_same_floats(second, plain_second, "box_streamed_chain, second filters (2), " + chain);
    const float want_best = largest_or_zero(plain_first);
    if (!quib::fuzz::same_float(best, want_best)) {
      quib::fuzz::fail("box_streamed_chain " + chain + ": reports " + std::to_string(best) + " as the largest, not " +
                       std::to_string(want_best));
    }

    quib::fuzz::require_same_records<quib::Rgbf>(quib::blur_pixels_box(pixels, w, h, r), plain_box,
                                                 "blur_pixels_box " + what + radius);
    PixelBuffer box_in_place = pixels;
    quib::blur_pixels_box_in_place(box_in_place, w, h, r);
    quib::fuzz::require_same_records<quib::Rgbf>(box_in_place, plain_box,
                                                 "blur_pixels_box_in_place " + what + radius);
    quib::fuzz::require_same_records<quib::Rgbf>(quib::blur_pixels_gaussian(pixels, w, h, r), plain_gaussian,
                                                 "blur_pixels_gaussian " + what + radius);
  });
  return 0;
}
