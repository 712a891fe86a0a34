/*
 * Box blurs of single-channel maps and of RGB pixel buffers, all streamed through box_stream. Maps
 * go through box_filter, which copies the input to scratch first when output and input are the
 * same buffer. Pixel buffers go channel by channel through box_channels, with either one radius or
 * the three Gaussian radii. Their results are clamped to 0..1.
 */
#include "quibcore/prerender/box_blur.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "quibcore/prerender/box_stream.h"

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

}  // namespace

int strength_to_radius(int max, float s) {
  // For example, max 8 and s 0.3 give round(2.4) = 2, while s 0 gives 0 and is raised to the
  // minimum of 1.
  const int r = static_cast<int>(std::round(clamp01(s) * static_cast<float>(max)));
  return std::clamp(r, 1, max);
}

void box_blur_into(const FloatMap& in, FloatMap& out, FloatMap& scratch, int w, int h, int r) {
  if (in.empty() || w <= 0 || h <= 0) {
    // Clearing keeps the rule that an empty or sizeless input gives an empty map, even when `out`
    // already held data.
    out.clear();
    return;
  }
  assert(in.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) && "map matches its size");
  // Resizing lets callers reuse `out` and `scratch` across calls, and box_filter relies on scratch
  // being at least as large as the image.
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
  // The sink writes the same pixels the source reads, so `true` makes the single pass go through a
  // plane.
  box_channels(w, h, std::array{r}, true, ChannelSources{pixels.data()}, ClampedChannelSinks{pixels.data()});
}

void blur_pixels_gaussian_in_place(PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return;
  }
  box_channels(w, h, gaussian_radii(r), true, ChannelSources{pixels.data()},
               ClampedChannelSinks{pixels.data()});
}

PixelBuffer blur_pixels_box(const PixelBuffer& pixels, int w, int h, int r) {
  if (r <= 0 || pixels.empty() || w <= 0 || h <= 0) {
    return pixels;
  }
  PixelBuffer out(pixels.size());
  // `out` is a separate buffer, so each channel streams straight from source to sink without a
  // plane.
  box_channels(w, h, std::array{r}, false, ChannelSources{pixels.data()}, ClampedChannelSinks{out.data()});
  return out;
}

PixelBuffer blur_pixels_gaussian(const PixelBuffer& pixels, int w, int h, int r) {
  // With r ≤ 0, the in-place call returns early, so the copy comes back unchanged.
  PixelBuffer out = pixels;
  blur_pixels_gaussian_in_place(out, w, h, r);
  return out;
}

}  // namespace quib
