#pragma once
// Running-sum box filters and the blurs built from them. Their cost does not depend on the radius.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <utility>

#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/cpu_dispatch.h"
#include "quibcore/prerender/pixel_buffer.h"
#include "quibcore/prerender/row_bands.h"

namespace quib {

// Integer clamp(round(clamp(s, 0, 1) · max), 1, max).
int strength_to_radius(int max, float s);

// Separable box filter of a single-channel map (horizontal, then vertical) over 2r + 1 samples
// with clamped coordinates. An empty map or a non-positive size gives an empty map.
FloatMap box_blur(const FloatMap& map, int w, int h, int r);

// Box filter of each channel, every result clamped to 0..1. r ≤ 0 gives a copy.
PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r);
// Three box passes with radii r, r / 2 + 1 and r. r ≤ 0 gives a copy.
PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r);

// In-place forms of the same filters, for the pipeline's large buffers.
void box_blur_in_place(FloatMap& map, int w, int h, int r);
// box_blur of `in` into `out` (which may be `in`), with `scratch` as the intermediate; both are
// resized to the map's size, so buffers can be reused from call to call.
void box_blur_into(const FloatMap& in, FloatMap& out, FloatMap& scratch, int w, int h, int r);
void blur_pixels_box_in_place(PixelBuffer& pixels, int w, int h, int r);
void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r);

// One channel of interleaved pixels as the rows of a map.
struct PixelChannelSource {
  const Rgbf* pixels;
  std::size_t w;
  int channel;
  const float* operator()(int y, int lo, int hi, float* buffer) const {
    const float* row = &pixels[static_cast<std::size_t>(y) * w].r + channel;
    for (int x = lo; x < hi; ++x) buffer[x] = row[static_cast<std::size_t>(x) * 3];
    return buffer;
  }
};

// Writes the clamped values into one channel of interleaved pixels.
struct PixelChannelSink {
  Rgbf* pixels;
  std::size_t w;
  int channel;
  float operator()(int y, std::size_t x0, const float* v, std::size_t n) const {
    float* row = &pixels[static_cast<std::size_t>(y) * w + x0].r + channel;
    for (std::size_t f = 0; f < n; ++f) row[f * 3] = clamp01(v[f]);
    return 0.0f;
  }
};

// Makers of the plain source and sink of channel c, for box_channels.
struct ChannelSources {
  const Rgbf* pixels;
  PixelChannelSource operator()(int w, int c) const { return {pixels, static_cast<std::size_t>(w), c}; }
};
struct ClampedChannelSinks {
  Rgbf* pixels;
  PixelChannelSink operator()(int w, int c) const { return {pixels, static_cast<std::size_t>(w), c}; }
};

// The radii of the Gaussian's three box passes.
inline std::array<int, 3> gaussian_radii(int r) {
  return {r, r / 2 + 1, r};
}

// Rows [y0, y1) of a w-wide plane handed to a sink; the wide form compiles the sink, inlined, for
// the wider instruction set, as the blur's own row loops are.
template <class Sink>
[[gnu::always_inline]] inline void sink_rows(const Sink& sink, const float* plane, std::size_t w, int y0, int y1) {
  for (int y = y0; y < y1; ++y) sink(y, 0, plane + static_cast<std::size_t>(y) * w, w);
}
template <class Sink>
QUIB_TARGET_AVX2 void sink_rows_wide(const Sink& sink, const float* plane, std::size_t w, int y0, int y1) {
  sink_rows(sink, plane, w, y0, y1);
}

// Box passes of the radii `radii` over each channel in turn, every pass clamped to 0..1 (the last
// one by its sink): the first pass reads source_for(w, c), the last one's means go to
// sink_for(w, c). Channels never mix, so the sums are those of the interleaved form. A pass may not
// write what it reads (bands read a little beyond their own columns): the passes alternate between
// two planes, and with `sink_writes_source` a single pass goes through a plane too, so the sink may
// then write the channel the source read.
template <class MakeSource, class MakeSink>
void box_channels(int w, int h, std::span<const int> radii, bool sink_writes_source,
                  const MakeSource& source_for, const MakeSink& sink_for) {
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "pixels are three packed floats");
  assert(!radii.empty() && "a blur has at least one box pass");
  const std::size_t uw = static_cast<std::size_t>(w);
  const std::size_t n = uw * static_cast<std::size_t>(h);
  if (radii.size() == 1 && !sink_writes_source) {
    for (int c = 0; c < 3; ++c) box_stream::box_streamed(source_for(w, c), sink_for(w, c), w, h, *radii.begin());
    return;
  }
  // Planes from the reuse store: the pipeline blurs several times per run and the GUI reruns it
  // on every change, and fresh planes would cost a page fault per 4 KiB each time.
  const box_stream::ReusedPlane first(n);
  const box_stream::ReusedPlane second = radii.size() > 1 ? box_stream::ReusedPlane(n) : box_stream::ReusedPlane();
  for (int c = 0; c < 3; ++c) {
    const auto sink = sink_for(w, c);
    auto radius = radii.begin();
    float* current = first.get();
    float* other = second.get();
    box_stream::box_streamed(source_for(w, c), box_stream::StoreSink{current, uw, true}, w, h, *radius);
    for (++radius; radius != radii.end(); ++radius) {
      if (radius + 1 == radii.end()) {
        box_stream::box_streamed(box_stream::PlaneSource{current, uw}, sink, w, h, *radius);
        current = nullptr;
        break;
      }
      box_stream::box_streamed(box_stream::PlaneSource{current, uw}, box_stream::StoreSink{other, uw, true}, w, h,
                               *radius);
      std::swap(current, other);
    }
    if (current != nullptr) {
      // A single pass: its clamped means, which clamping again leaves as they are, to the sink.
      const bool wide = wide_vectors_enabled();
      for_each_band(h, 8, [&](int y0, int y1) {
        if (wide) {
          sink_rows_wide(sink, current, uw, y0, y1);
        } else {
          sink_rows(sink, current, uw, y0, y1);
        }
      });
    }
  }
}

}  // namespace quib
