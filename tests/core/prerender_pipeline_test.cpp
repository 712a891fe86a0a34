/*
 * Tests preprocess_source_rgba, the pre-render pass over RGBA bytes, from the outside. Malformed
 * sizes must give back exactly the bytes passed in. Well-formed input must drop trailing bytes,
 * keep alpha, and change nothing but the outline under default settings. The same bytes must come
 * out at one and at three workers, and the overload that takes the buffer by move must match the
 * one that reads a span.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "prerender_images.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibcore/prerender/preprocess.h"
#include "quibcore/prerender/row_bands.h"

namespace quib {
namespace {

using test::Bytes;

// Shortcut for tests whose sizes fit in int; the sizes are widened to uint32 the way the function
// takes them.
Bytes run(int w, int h, const Bytes& in, const ConversionSettings& s) {
  return preprocess_source_rgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), in, s);
}

TEST(Preprocess, MalformedInputComesBackUnchanged) {
  const Bytes image = test::noisy_image(3, 2);
  const ConversionSettings s;
  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::size_t bytes;
  };
  // The 3x2 image holds 3*2*4 = 24 bytes. Each case has a zero side, too few bytes, or sides whose
  // byte count cannot be met by 24: UINT32_MAX squared times 4 is about 2^66, past a 64-bit size.
  const Case cases[] = {
      {"zero width", 0, 2, image.size()},
      {"zero height", 3, 0, image.size()},
      {"one byte short", 3, 2, image.size() - 1},
      {"empty buffer", 3, 2, 0},
      {"byte count overflows", std::numeric_limits<std::uint32_t>::max(),
       std::numeric_limits<std::uint32_t>::max(), image.size()},
      {"side beyond any image", std::numeric_limits<std::uint32_t>::max(), 1, image.size()},
  };
  for (const Case& c : cases) {
    // The span covers only the first c.bytes of the image, so the expected output is that prefix,
    // or nothing for the empty buffer.
    const std::span<const std::uint8_t> in(image.data(), c.bytes);
    const Bytes out = preprocess_source_rgba(c.w, c.h, in, s);
    EXPECT_EQ(out, Bytes(in.begin(), in.end())) << c.what;
  }
}

TEST(Preprocess, ExtraBytesAreDroppedAndAlphaSurvives) {
  ConversionSettings s;
  s.pre_render_colors.invert = true;
  s.geometric_scan.edge_mode = EdgeMode::None;
  Bytes image = test::noisy_image(4, 3);
  // One byte past the 4*3*4 = 48 that the sizes call for; the output must stop at 48.
  image.push_back(9);
  const Bytes out = run(4, 3, image, s);
  ASSERT_EQ(out.size(), 4u * 3u * 4u);
  // With invert on and the outline off, each colour byte v must come back as 255 - v, and each
  // fourth byte (alpha) unchanged.
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], i % 4 == 3 ? image[i] : 255 - image[i]) << i;
  }
}

TEST(Preprocess, DefaultsChangeNothingButTheOutline) {
  ConversionSettings s;
  // Both a zero outline strength and EdgeMode::None must leave the image bit for bit, so every
  // other default stage is the identity.
  s.geometric_scan.edge_outline_strength = 0.0f;
  const Bytes image = test::noisy_image(17, 11);
  EXPECT_EQ(run(17, 11, image, s), image);
  s.geometric_scan.edge_outline_strength = 0.35f;
  s.geometric_scan.edge_mode = EdgeMode::None;
  EXPECT_EQ(run(17, 11, image, s), image);
}

TEST(Preprocess, DefaultOutlineOnFlatImages) {
  const ConversionSettings s;
  const Bytes white = test::flat_image(9, 7, 255, 255, 255, 40);
  // Under the default outline, white at alpha 40 comes out as grey 172 with alpha still 40, while
  // black stays black.
  EXPECT_EQ(run(9, 7, white, s), test::flat_image(9, 7, 172, 172, 172, 40));
  const Bytes black = test::flat_image(9, 7, 0, 0, 0);
  EXPECT_EQ(run(9, 7, black, s), black);
}

TEST(Preprocess, SameBytesAtAnyThreadCount) {
  // Wide enough for the column passes and large enough for the pixel passes to be split.
  const int w = 2100, h = 34;
  const Bytes image = test::noisy_image(w, h);
  // Defaults, everything at full strength, and every built-in preset with Laplacian edges.
  std::vector<ConversionSettings> settings = {ConversionSettings{}, test::everything_at_full_strength()};
  for (const EffectPresetInfo& preset : builtin_effect_presets()) {
    ConversionSettings s;
    s.pre_render_effects = pre_render_effects_settings_from_preset(preset.key);
    s.geometric_scan.edge_mode = EdgeMode::Laplacian;
    settings.push_back(s);
  }
  for (std::size_t i = 0; i < settings.size(); ++i) {
    // Worker count 1, then 3; the call with 0 afterwards puts back the default for later tests.
    set_prerender_worker_count(1);
    const Bytes single = run(w, h, image, settings[i]);
    set_prerender_worker_count(3);
    const Bytes several = run(w, h, image, settings[i]);
    set_prerender_worker_count(0);
    EXPECT_EQ(single, several) << "settings " << i;
    // Each setting must really change the image, so equal results do not come from both runs
    // leaving it untouched.
    EXPECT_NE(single, image) << "settings " << i;
  }
}

TEST(Preprocess, HandedOverPixelsGiveTheSameBytesAsACopy) {
  // The in-place path must match the copying one wherever it is taken, and hand the rest over to it.
  ConversionSettings outline_only;
  ConversionSettings with_colors;
  with_colors.pre_render_colors.invert = true;
  ConversionSettings outline_off;
  outline_off.geometric_scan.edge_mode = EdgeMode::None;
  ConversionSettings sobel;
  sobel.geometric_scan.edge_mode = EdgeMode::Sobel;
  sobel.geometric_scan.edge_outline_strength = 2.0f;
  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::size_t extra_bytes;
    ConversionSettings settings;
  };
  const Case cases[] = {
      {"defaults", 203, 67, 0, outline_only},
      {"defaults on one column", 1, 40, 0, outline_only},
      {"extra bytes are dropped", 33, 9, 5, outline_only},
      {"colour stage on", 41, 23, 0, with_colors},
      {"everything", 37, 19, 0, test::everything_at_full_strength()},
      {"outline off", 29, 13, 0, outline_off},
      {"Sobel at full strength", 64, 48, 0, sobel},
      {"zero height", 12, 0, 0, outline_only},
  };
  for (const Case& c : cases) {
    // The zero-height case still builds one row, so the buffer is not empty; extra bytes are
    // filled with 7.
    Bytes image = test::noisy_image(static_cast<int>(c.w), static_cast<int>(std::max<std::uint32_t>(c.h, 1)));
    image.resize(image.size() + c.extra_bytes, 7);
    const Bytes copied = preprocess_source_rgba(c.w, c.h, std::span<const std::uint8_t>(image), c.settings);
    // A copy of the image is moved into the taking overload, and the original stays behind for the
    // span call above.
    Bytes handed = image;
    EXPECT_EQ(preprocess_source_rgba(c.w, c.h, std::move(handed), c.settings), copied) << c.what;
  }
}

}  // namespace
}  // namespace quib
