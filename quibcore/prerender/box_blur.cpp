#include "quibcore/prerender/box_blur.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "quibcore/prerender/box_stream.h"
#include "quibcore/prerender/row_bands.h"
#include "quibcore/prerender/simd4.h"

namespace quib {
namespace {

// Box filter of the single-channel map `in` into `out`, which may be `in`; `scratch` holds the
// horizontal pass and is as large as the image.
void box_filter(const float* in, float* out, float* scratch, int w, int h, int r, bool clamp_result) {
  const std::size_t stride = static_cast<std::size_t>(w);
  if (in == out) {
    // The sweep writes row y while rows up to y + r are still to be read: filter from a copy.
    std::copy(in, in + stride * static_cast<std::size_t>(h), scratch);
    in = scratch;
  }
  box_stream::box_streamed(box_stream::PlaneSource{in, stride},
                           box_stream::StoreSink{out, stride, clamp_result}, w, h, r);
}

// One channel of interleaved pixels as the rows of a map.
struct ChannelSource {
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
struct ChannelSink {
  Rgbf* pixels;
  std::size_t w;
  int channel;
  float operator()(int y, std::size_t x0, const float* v, std::size_t n) const {
    float* row = &pixels[static_cast<std::size_t>(y) * w + x0].r + channel;
    for (std::size_t f = 0; f < n; ++f) row[f * 3] = clamp01(v[f]);
    return 0.0f;
  }
};

// Box passes of a pixel buffer, each clamped, one channel at a time; the channels never mix, so the
// sums are those of the interleaved form. `out` may be `in`.
void box_pixels_by_channel(const Rgbf* in, Rgbf* out, int w, int h, std::initializer_list<int> radii) {
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "pixels are three packed floats");
  const std::size_t uw = static_cast<std::size_t>(w);
  const std::size_t n = uw * static_cast<std::size_t>(h);
  const bool in_place = in == out;
  // A pass may not write the buffer it reads (bands read a little beyond their own columns), so
  // the passes alternate between two planes and only the last one writes the pixels; a single
  // pass in place goes through a plane.
  box_stream::Plane first = box_stream::make_plane(n);
  box_stream::Plane second = radii.size() > 1 ? box_stream::make_plane(n) : nullptr;
  for (int c = 0; c < 3; ++c) {
    const ChannelSource channel{in, uw, c};
    const ChannelSink sink{out, uw, c};
    const int* radius = radii.begin();
    if (radii.size() == 1 && !in_place) {
      box_stream::box_streamed(channel, sink, w, h, *radius);
      continue;
    }
    float* current = first.get();
    float* other = second.get();
    box_stream::box_streamed(channel, box_stream::StoreSink{current, uw, true}, w, h, *radius);
    for (++radius; radius != radii.end(); ++radius) {
      if (radius + 1 == radii.end()) {
        box_stream::box_streamed(box_stream::PlaneSource{current, uw}, sink, w, h, *radius);
        current = nullptr;
        break;
      }
      box_stream::box_streamed(box_stream::PlaneSource{current, uw}, box_stream::StoreSink{other, uw, true},
                               w, h, *radius);
      std::swap(current, other);
    }
    if (current != nullptr) {
      // Already clamped: copy into the channel.
      for_each_pixel_range(n, [&](std::size_t begin, std::size_t end) {
        float* o = &out[0].r + c;
        for (std::size_t i = begin; i < end; ++i) o[i * 3] = current[i];
      });
    }
  }
}

}  // namespace

int strength_to_radius(int max, float s) {
  const int r = static_cast<int>(std::round(clamp01(s) * static_cast<float>(max)));
  return std::clamp(r, 1, max);
}

void box_blur_into(const FloatMap& in, FloatMap& out, FloatMap& scratch, int w, int h, int r) {
  if (in.empty() || w <= 0 || h <= 0) {
    out.clear();
    return;
  }
  assert(in.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) && "map matches its size");
  out.resize(in.size());
  scratch.resize(in.size());
  box_filter(in.data(), out.data(), scratch.data(), w, h, r, false);
}

void box_blur_in_place(FloatMap& map, int w, int h, int r) {
  FloatMap scratch;
  box_blur_into(map, map, scratch, w, h, r);
}

FloatMap box_blur(const FloatMap& map, int w, int h, int r) {
  FloatMap out, scratch;
  box_blur_into(map, out, scratch, w, h, r);
  return out;
}

void blur_pixels_box_in_place(PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  box_pixels_by_channel(pixels.data(), pixels.data(), w, h, {r});
}

void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  box_pixels_by_channel(pixels.data(), pixels.data(), w, h, {r, r / 2 + 1, r});
}

PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return pixels;
  }
  PixelBuffer out(pixels.size());
  box_pixels_by_channel(pixels.data(), out.data(), w, h, {r});
  return out;
}

PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r) {
  PixelBuffer out = pixels;
  blur_pixels_gaussian_in_place(out, w, h, r);
  return out;
}

}  // namespace quib
