/*
 * Converts RGBA bytes into a float pixel buffer and runs the colour steps on it, then writes the
 * result back. apply_color_stage first computes ToneParams and HueParams once from the settings,
 * and every parallel range reads them without changing them. A first parallel pass loads, routes
 * and tones each pixel. Whole-image histogram equalisation and tiled CLAHE come next, because each
 * needs every pixel of that pass. A second parallel pass runs the hue, mask, replace, effect and
 * grading steps, and k-means quantisation runs last. color_stage_is_identity uses the same
 * parameter functions, so it sees the same clamped values the stage would use.
 */
#include "quibcore/prerender/color_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "quibcore/color/color_space.h"
#include "quibcore/prerender/color_ops.h"
#include "quibcore/prerender/float_math.h"
#include "quibcore/prerender/pixel_buffer.h"
#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

// Returns the channel named by source, or red for a value outside the three enumerators.
float channel(const Rgbf& c, ChannelSource source) {
  switch (source) {
    case ChannelSource::Red: return c.r;
    case ChannelSource::Green: return c.g;
    case ChannelSource::Blue: return c.b;
  }
  return c.r;
}

// Step 1: bytes to the working space.
Rgbf load_working_pixel(const std::uint8_t* p, const PreRenderColorSettings& s) {
  // The float triple feeds the RGB and HSV cases, and the packed word feeds the luma, Lab, YCbCr
  // and XYZ conversions.
  const Rgbf rgb{unit_from_byte(p[0]), unit_from_byte(p[1]), unit_from_byte(p[2])};
  const std::uint32_t packed = pack_rgb(p[0], p[1], p[2]);
  switch (s.color_space) {
    case PreRenderColorSpace::Rgb: return rgb;
    case PreRenderColorSpace::Grayscale: {
      const float l = clamp01(luma(packed) / 255.0f);
      return {l, l, l};
    }
    case PreRenderColorSpace::BlackWhite: {
      const float l = clamp01(luma(packed) / 255.0f);
      // The comparison is inclusive: with threshold 0.5, a luma of exactly 0.5 becomes white.
      const float v = l >= clamp01(s.bw_threshold) ? 1.0f : 0.0f;
      return {v, v, v};
    }
    case PreRenderColorSpace::Hsv: {
      const Hsv hsv = rgb_to_hsv(rgb.r, rgb.g, rgb.b);
      // The HSV components go into the r, g and b slots, so the later routing and tone steps treat
      // them as ordinary channels.
      return {hsv.h, hsv.s, hsv.v};
    }
    case PreRenderColorSpace::Lab: {
      const Lab lab = rgb_to_lab(packed);
      // L is divided by 100, and a and b are shifted by 128 and divided by 255, so a = −128 maps
      // to 0 and a = 127 maps to 1.
      return {clamp01(lab.l / 100.0f), clamp01((lab.a + 128.0f) / 255.0f),
              clamp01((lab.b + 128.0f) / 255.0f)};
    }
    case PreRenderColorSpace::YCrCb: {
      const YCbCr y = rgb_to_ycbcr(packed);
      // Cr goes into the green slot and Cb into the blue slot, each shifted by 0.5 and clamped.
      return {clamp01(y.y), clamp01(y.cr + 0.5f), clamp01(y.cb + 0.5f)};
    }
    case PreRenderColorSpace::Xyz: {
      const Xyz xyz = rgb_to_xyz(packed);
      return {clamp01(xyz.x / 0.95047f), clamp01(xyz.y), clamp01(xyz.z / 1.08883f)};
    }
  }
  return rgb;
}

// Constants of steps 2 to 5, read and clamped once.
struct ToneParams {
  float gain_r, gain_g, gain_b;
  bool white_balance;
  float wb_r, wb_g, wb_b;
  float black, level_span;
  float brightness, contrast, inverse_gamma;
};

// Gains are floored at 0, while temperature and tint are clamped to ±1. White balance runs only
// when either of them is away from zero; for example, temperature 1 with tint 0 gives multipliers
// 1.3, 1 and 0.7.
ToneParams tone_params(const PreRenderColorSettings& s) {
  ToneParams t{};
  t.gain_r = std::max(s.red_gain, 0.0f);
  t.gain_g = std::max(s.green_gain, 0.0f);
  t.gain_b = std::max(s.blue_gain, 0.0f);
  const float temp = clampf(s.white_balance_temperature, -1.0f, 1.0f);
  const float tint = clampf(s.white_balance_tint, -1.0f, 1.0f);
  t.white_balance = std::fabs(temp) > 0.0001f || std::fabs(tint) > 0.0001f;
  t.wb_r = 1.0f + 0.3f * temp - 0.08f * tint;
  t.wb_g = 1.0f + 0.22f * tint;
  t.wb_b = 1.0f - 0.3f * temp - 0.08f * tint;
  t.black = clampf(s.black_level, 0.0f, 0.99f);
  // White is kept at least 0.01 above black, so the span never drops below 0.01; a black level of
  // 0.99 gives white 1.0 and a span of 0.01.
  const float white = clampf(s.white_level, t.black + 0.01f, 1.0f);
  t.level_span = std::max(white - t.black, 0.01f);
  t.brightness = clampf(s.brightness, -1.0f, 1.0f);
  t.contrast = std::max(s.contrast, 0.0f);
  // Gamma is clamped to 0.2..5 before it is inverted, so a gamma of 2 applies the power 0.5.
  t.inverse_gamma = 1.0f / clampf(s.gamma, 0.2f, 5.0f);
  return t;
}

// Steps 2 to 5 on one pixel, all but the gamma power, which apply_gamma takes for many pixels at once.
Rgbf apply_tone(Rgbf src, const PreRenderColorSettings& s, const ToneParams& t) {
  // Each output channel takes its routed source channel, or 0 when its zero flag is set, then
  // multiplies by the gain and clamps.
  Rgbf c{clamp01((s.zero_red ? 0.0f : channel(src, s.out_r_source)) * t.gain_r),
         clamp01((s.zero_green ? 0.0f : channel(src, s.out_g_source)) * t.gain_g),
         clamp01((s.zero_blue ? 0.0f : channel(src, s.out_b_source)) * t.gain_b)};
  if (t.white_balance) {
    c = {clamp01(c.r * t.wb_r), clamp01(c.g * t.wb_g), clamp01(c.b * t.wb_b)};
  }
  auto level = [&](float v) {
    // Levels map black..black+span onto 0..1, and contrast then pivots around 0.5 before
    // brightness is added. With black 0.1 and span 0.8, v = 0.5 stays 0.5; with contrast 2, a
    // level of 0.7 becomes 0.9.
    v = clamp01((v - t.black) / t.level_span);
    return clamp01((v - 0.5f) * t.contrast + 0.5f + t.brightness);
  };
  return {level(c.r), level(c.g), level(c.b)};
}

// The gamma power of step 5 on every channel of the pixels [begin, end).
void apply_gamma(PixelBuffer& px, std::size_t begin, std::size_t end, const ToneParams& t) {
  // pow(v, 1) is v exactly, so the neutral gamma skips the powers.
  if (t.inverse_gamma == 1.0f || begin == end) return;
  // Three packed floats per pixel let the range be passed to pow_floats as one flat array of
  // 3·(end − begin) values, raised in place.
  static_assert(sizeof(Rgbf) == 3 * sizeof(float), "pixels are three packed floats");
  float* channels = &px[begin].r;
  pow_floats(channels, channels, (end - begin) * 3, t.inverse_gamma);
}

int luma_bin(const Rgbf& c) {
  // Rounds luma·255 to a bin in 0..255; for example, luma 0.5 gives 127.5, which rounds to 128.
  return static_cast<int>(round_half_away(clamp01(pixel_luma(c)) * 255.0f));
}

// Cumulative mapping of a 256-bin histogram of `total` pixels onto 0..1.
std::array<float, 256> equalization_map(const std::array<std::uint64_t, 256>& hist, std::uint64_t total) {
  // cdf_min is the count of the first non-empty bin, not a running sum.
  std::uint64_t cdf_min = 0;
  for (std::uint64_t count : hist) {
    if (count > 0) {
      cdf_min = count;
      break;
    }
  }
  std::array<float, 256> mapped{};
  std::uint64_t sum = 0;
  for (int bin = 0; bin < 256; ++bin) {
    sum += hist[static_cast<std::size_t>(bin)];
    // When the first non-empty bin holds every pixel, the denominator would be zero, so the map
    // becomes the identity bin/255.
    if (total == cdf_min) {
      mapped[static_cast<std::size_t>(bin)] = static_cast<float>(bin) / 255.0f;
    } else {
      // The map is (cdf − cdf_min)/(total − cdf_min), capped at 1. With counts 2, 3 and 5 in bins
      // 10, 20 and 30 and a total of 10, those bins map to 0, 0.375 and 1.
      const std::uint64_t above = sum > cdf_min ? sum - cdf_min : 0;
      mapped[static_cast<std::size_t>(bin)] =
          std::min(static_cast<float>(above) / static_cast<float>(total - cdf_min), 1.0f);
    }
  }
  return mapped;
}

// The histogram is counted serially over all pixels, and the remap then runs in parallel ranges,
// scaling each pixel to its bin's new luma.
void equalize_histogram(PixelBuffer& px) {
  std::array<std::uint64_t, 256> hist{};
  for (const Rgbf& c : px) {
    ++hist[static_cast<std::size_t>(luma_bin(c))];
  }
  const auto mapped = equalization_map(hist, std::max<std::uint64_t>(px.size(), 1));
  for_each_pixel_range(px.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      px[i] = scale_pixel_to_luma(px[i], mapped[static_cast<std::size_t>(luma_bin(px[i]))]);
    }
  });
}

// Start of tile `j` of `tiles` over `size`, and its exclusive end.
int tile_begin(int j, int size, int tiles) {
  // The product is taken in long long so j·size cannot overflow an int. For size 10 over 3 tiles,
  // the tiles start at 0, 3 and 6.
  return static_cast<int>(static_cast<long long>(j) * size / tiles);
}
int tile_end(int j, int size, int tiles) {
  const int y0 = tile_begin(j, size, tiles);
  // Each tile gets at least one row unless its start is already at size; the last tile of the
  // example above ends at 10.
  return std::min(size, std::max(tile_begin(j + 1, size, tiles), y0 + 1));
}

void apply_clahe(PixelBuffer& px, int w, int h, float strength) {
  const float s = std::min(strength, 1.0f);
  // At most 8×8 tiles, and fewer in any dimension smaller than 8 pixels, so no tile is empty.
  const int tx = std::min(w, 8);
  const int ty = std::min(h, 8);
  // Each tile writes target only for its own pixels, so bands never touch the same entry, and px
  // is rewritten afterwards in a separate pass.
  std::vector<float> target(px.size());
  for_each_band(ty * tx, 1, [&](int t0, int t1) {
    for (int tile = t0; tile < t1; ++tile) {
      const int j = tile / tx;
      const int i = tile % tx;
      const int y0 = tile_begin(j, h, ty), y1 = tile_end(j, h, ty);
      const int x0 = tile_begin(i, w, tx), x1 = tile_end(i, w, tx);
      std::array<std::uint64_t, 256> hist{};
      std::uint64_t n = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          ++hist[static_cast<std::size_t>(luma_bin(px[static_cast<std::size_t>(y) * w + x]))];
          ++n;
        }
      }
      const float total = static_cast<float>(std::max<std::uint64_t>(n, 1));
      // The clip limit is total/256·(5s + 1), and at least 1; for example, a tile of 4096 pixels
      // at s = 1 clips each bin at 96.
      const auto limit = static_cast<std::uint64_t>(std::max(1.0f, total / 256.0f * (5.0f * s + 1.0f)));
      std::uint64_t excess = 0;
      for (std::uint64_t& count : hist) {
        if (count > limit) {
          excess += count - limit;
          count = limit;
        }
      }
      for (std::size_t bin = 0; bin < 256; ++bin) {
        // The clipped excess is spread evenly and the remainder goes to the lowest bins, so the
        // sum stays n. An excess of 300 adds 1 to every bin and 1 more to bins 0..43.
        hist[bin] += excess / 256 + (bin < excess % 256 ? 1 : 0);
      }
      const auto mapped = equalization_map(hist, std::max<std::uint64_t>(n, 1));
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::size_t k = static_cast<std::size_t>(y) * w + x;
          const float l = pixel_luma(px[k]);
          // Each pixel uses only its own tile's map, and the mapped luma is blended with the
          // original luma by s.
          target[k] = mapped[static_cast<std::size_t>(luma_bin(px[k]))] * s + l * (1.0f - s);
        }
      }
    }
  });
  for_each_pixel_range(px.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      px[k] = scale_pixel_to_luma(px[k], target[k]);
    }
  });
}

// Distance in degrees between a hue in turns and a hue in degrees, 0..180.
float hue_distance_deg(float hue_turns, float hue_deg) {
  // The result is the shorter way round the circle: 0.9 turns is 324°, which against 10° gives
  // 314°, folded to 46°.
  float d = std::fmod(std::fabs(hue_turns * 360.0f - hue_deg), 360.0f);
  if (d > 180.0f) {
    d = 360.0f - d;
  }
  return d;
}

struct HueParams {
  bool hsv_adjust;
  float mask_width;
  float replace_width, replace_width_guarded, replace_strength, replace_to;
  bool grading;
  float shadows, midtones, highlights;
};

HueParams hue_params(const PreRenderColorSettings& s) {
  HueParams p{};
  p.hsv_adjust = std::fabs(s.hue_rotate_deg) > 0.0001f || std::fabs(s.saturation - 1.0f) > 0.0001f ||
                 std::fabs(s.value - 1.0f) > 0.0001f;
  p.mask_width = clampf(s.color_mask_width_deg, 0.0f, 180.0f);
  p.replace_width = clampf(s.color_replace_width_deg, 0.0f, 180.0f);
  // Guards the division in the replace weight. At width 0 only an exact hue match qualifies, and
  // it gets weight 0/0.001 subtracted from 1, which is the full strength.
  p.replace_width_guarded = std::max(p.replace_width, 0.001f);
  p.replace_strength = clamp01(s.color_replace_strength);
  // The target is left unwrapped; the fmod in apply_hue_steps brings it into range.
  p.replace_to = s.color_replace_to_hue_deg / 360.0f;
  p.grading = std::fabs(s.shadows_amount) > 0.0001f || std::fabs(s.midtones_amount) > 0.0001f ||
              std::fabs(s.highlights_amount) > 0.0001f;
  p.shadows = clampf(s.shadows_amount, -1.0f, 1.0f);
  p.midtones = clampf(s.midtones_amount, -1.0f, 1.0f);
  p.highlights = clampf(s.highlights_amount, -1.0f, 1.0f);
  return p;
}

// Step 11 on one pixel.
Rgbf apply_color_effects(Rgbf c, const PreRenderColorSettings& s) {
  // Invert, sepia, grey tint, colorize, posterize and solarize run in this order, each only when
  // enabled.
  if (s.invert) {
    c = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b};
  }
  if (s.sepia > 0.0f) {
    const Rgbf sep{clamp01(0.393f * c.r + 0.769f * c.g + 0.189f * c.b),
                   clamp01(0.349f * c.r + 0.686f * c.g + 0.168f * c.b),
                   clamp01(0.272f * c.r + 0.534f * c.g + 0.131f * c.b)};
    c = blend_rgb(c, sep, std::min(s.sepia, 1.0f));
  }
  if (s.grayscale_tint_strength > 0.0f) {
    // The tint keeps the pixel's luma as its value, at saturation 0.85.
    const Rgbf tint = hsv_to_rgb(wrap_unit(s.grayscale_tint_hue_deg / 360.0f), 0.85f, pixel_luma(c));
    c = blend_rgb(c, tint, std::min(s.grayscale_tint_strength, 1.0f));
  }
  if (s.colorize_strength > 0.0f) {
    const Rgbf dark{s.colorize_dark[0] / 255.0f, s.colorize_dark[1] / 255.0f, s.colorize_dark[2] / 255.0f};
    const Rgbf light{s.colorize_light[0] / 255.0f, s.colorize_light[1] / 255.0f,
                     s.colorize_light[2] / 255.0f};
    const float l = pixel_luma(c);
    // Builds a gradient from the dark colour at luma 0 to the light colour at luma 1.
    const Rgbf target{light.r * l + dark.r * (1.0f - l), light.g * l + dark.g * (1.0f - l),
                      light.b * l + dark.b * (1.0f - l)};
    c = blend_rgb(c, target, std::min(s.colorize_strength, 1.0f));
  }
  if (s.posterize_levels > 1) {
    const float k = static_cast<float>(s.posterize_levels - 1);
    // With 4 levels, k = 3, so 0.4 becomes 1.2, rounds to 1, and ends as 0.333.
    auto level = [k](float v) { return clamp01(round_half_away(v * k) / k); };
    c = {level(c.r), level(c.g), level(c.b)};
  }
  // Solarize inverts the whole pixel when its luma reaches the threshold.
  if (s.solarize_threshold > 0.0f && pixel_luma(c) >= clamp01(s.solarize_threshold)) {
    c = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b};
  }
  return c;
}

// Steps 8 to 12 on one pixel.
Rgbf apply_hue_steps(Rgbf c, const PreRenderColorSettings& s, const HueParams& p) {
  if (p.hsv_adjust) {
    const Hsv hsv = rgb_to_hsv(c);
    c = hsv_to_rgb(wrap_unit(hsv.h + s.hue_rotate_deg / 360.0f),
                   clamp01(hsv.s * std::max(s.saturation, 0.0f)), clamp01(hsv.v * std::max(s.value, 0.0f)));
  }
  // Pixels whose hue lies farther from the mask hue than the width become grey at their luma.
  if (s.color_mask_enabled && hue_distance_deg(rgb_to_hsv(c).h, s.color_mask_hue_deg) > p.mask_width) {
    const float l = pixel_luma(c);
    c = {l, l, l};
  }
  if (s.color_replace_enabled) {
    const Hsv hsv = rgb_to_hsv(c);
    const float d = hue_distance_deg(hsv.h, s.color_replace_from_hue_deg);
    if (d <= p.replace_width) {
      // The weight falls linearly from the strength at d = 0 to 0 at d = width.
      const float weight = clamp01((1.0f - d / p.replace_width_guarded) * p.replace_strength);
      // delta is the shortest signed turn from the current hue to the target, in −0.5..0.5. From
      // 0.9 to 0.1, fmod gives −0.8, which becomes +0.2, so the hue moves forward through 0.
      float delta = std::fmod(p.replace_to - hsv.h, 1.0f);
      if (delta < 0.0f) delta += 1.0f;
      if (delta > 0.5f) delta -= 1.0f;
      c = hsv_to_rgb(wrap_unit(hsv.h + weight * delta), hsv.s, hsv.v);
    }
  }
  c = apply_color_effects(c, s);
  if (p.grading) {
    const float l = pixel_luma(c);
    // Shadows take full weight at luma 0 and none at 0.45, midtones peak at 0.5 and fade out 0.35
    // away, and highlights start at 0.55 and are full at 1. At luma 0.3, the shadow weight is
    // 0.333 and the midtone weight 0.429.
    const float shadow = clamp01((0.45f - l) / 0.45f) * p.shadows;
    const float midtone = clamp01(1.0f - std::fabs(l - 0.5f) / 0.35f) * p.midtones;
    const float highlight = clamp01((l - 0.55f) / 0.45f) * p.highlights;
    c = grade_toward_hue(c, s.shadows_hue_deg, shadow);
    c = grade_toward_hue(c, s.midtones_hue_deg, midtone);
    c = grade_toward_hue(c, s.highlights_hue_deg, highlight);
  }
  return c;
}

// Step 13: k-means on a sample of the image, then every pixel to its nearest centre.
void quantize(PixelBuffer& px, int requested) {
  // k is capped at 64, and nothing runs when fewer than 2 colours are requested or there are no
  // more pixels than centres.
  const std::size_t k = static_cast<std::size_t>(std::min(requested, 64));
  if (requested < 2 || px.size() <= k) {
    return;
  }
  // Takes every step-th pixel; 10000 pixels give a step of 2 and 5000 samples, and under 4096
  // pixels every pixel is used.
  const std::size_t step = std::max<std::size_t>(px.size() / 4096, 1);
  std::vector<Rgbf> samples;
  samples.reserve(px.size() / step + 1);
  for (std::size_t i = 0; i < px.size(); i += step) {
    samples.push_back(px[i]);
  }
  const std::size_t len = samples.size();
  std::vector<Rgbf> centres(k);
  for (std::size_t i = 0; i < k; ++i) {
    // The initial centres are samples spread evenly through the sample order.
    centres[i] = samples[std::min(len - 1, len * i / k)];
  }
  std::vector<Rgbf> sums(k);
  std::vector<std::uint32_t> counts(k);
  for (int iteration = 0; iteration < 6; ++iteration) {
    std::fill(sums.begin(), sums.end(), Rgbf{});
    std::fill(counts.begin(), counts.end(), 0u);
    // The lookup is rebuilt each round because the centres have moved. Six fixed rounds run, and a
    // centre with no samples keeps its previous value.
    const NearestCentre nearest(centres);
    for (const Rgbf& sample : samples) {
      const auto c = static_cast<std::size_t>(nearest(sample));
      sums[c] = {sums[c].r + sample.r, sums[c].g + sample.g, sums[c].b + sample.b};
      ++counts[c];
    }
    for (std::size_t c = 0; c < k; ++c) {
      if (counts[c] > 0) {
        const float n = static_cast<float>(counts[c]);
        centres[c] = {sums[c].r / n, sums[c].g / n, sums[c].b / n};
      }
    }
  }
  for_each_pixel_range(px.size(), [&](std::size_t begin, std::size_t end) {
    // Each range builds its own lookup, because NearestCentre's scratch buffer is written on every
    // call.
    const NearestCentre nearest(centres);
    for (std::size_t i = begin; i < end; ++i) {
      px[i] = centres[static_cast<std::size_t>(nearest(px[i]))];
    }
  });
}

}  // namespace

// Compares the clamped parameters, not the raw settings, so a black level of −0.2 with a white
// level of 3 still counts as neutral.
bool color_stage_is_identity(const PreRenderColorSettings& s) {
  const ToneParams t = tone_params(s);
  const HueParams p = hue_params(s);
  return s.color_space == PreRenderColorSpace::Rgb && s.out_r_source == ChannelSource::Red &&
         s.out_g_source == ChannelSource::Green && s.out_b_source == ChannelSource::Blue && !s.zero_red &&
         !s.zero_green && !s.zero_blue && t.gain_r == 1.0f && t.gain_g == 1.0f && t.gain_b == 1.0f &&
         !t.white_balance && t.black == 0.0f && t.level_span == 1.0f && t.brightness == 0.0f &&
         t.contrast == 1.0f && t.inverse_gamma == 1.0f && !s.histogram_equalization &&
         !(s.clahe_strength > 0.0f) && !p.hsv_adjust && !s.color_mask_enabled && !s.color_replace_enabled &&
         !s.invert && !(s.sepia > 0.0f) && !(s.grayscale_tint_strength > 0.0f) &&
         !(s.colorize_strength > 0.0f) && s.posterize_levels <= 1 && !(s.solarize_threshold > 0.0f) &&
         !p.grading && s.quantize_colors < 2;
}

void apply_color_stage(std::span<std::uint8_t> rgba, int w, int h, const PreRenderColorSettings& s) {
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const ToneParams tone = tone_params(s);
  const HueParams hue = hue_params(s);
  PixelBuffer px(count);
  // Each range loads and tones its pixels, then applies the gamma power to the same range in one
  // batch.
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      px[i] = apply_tone(load_working_pixel(&rgba[i * 4], s), s, tone);
    }
    apply_gamma(px, begin, end, tone);
  });
  // Equalisation and CLAHE sit between the two parallel passes because each reads the whole toned
  // image.
  if (s.histogram_equalization) {
    equalize_histogram(px);
  }
  if (s.clahe_strength > 0.0f) {
    apply_clahe(px, w, h, s.clahe_strength);
  }
  for_each_pixel_range(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      px[i] = apply_hue_steps(px[i], s, hue);
    }
  });
  // Quantisation runs after the hue steps, so the centres are fitted to the final colours.
  quantize(px, s.quantize_colors);
  write_pixels_to_rgba(rgba, px);
}

}  // namespace quib
