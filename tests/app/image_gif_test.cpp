// GIFs written with giflib decode to the first frame on a canvas of the logical screen size.

#include <gtest/gtest.h>

#include "image_test_fixtures.h"
#include "quibapp/image/image_decode.h"

namespace quib {
namespace {

using test::Bytes;

// Four colours: red, green, blue, white.
const Bytes kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// Each index is the Lcg's next value modulo 4, so it always falls inside the four-colour palette,
// and the same seed always gives the same pixels.
test::GifFrame frame_of(int left, int top, int width, int height, std::uint32_t seed) {
  test::GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  test::Lcg rng(seed);
  for (int i = 0; i < width * height; ++i) f.indices.push_back(static_cast<std::uint8_t>(rng.next() % 4));
  return f;
}

// The canvas the decoder should produce: transparent black, the frame's pixels painted at its offset.
RgbaImage expected_canvas(int screen_w, int screen_h, const test::GifFrame& f, const Bytes& palette) {
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(screen_w);
  out.height = static_cast<std::uint32_t>(screen_h);
  out.rgba.assign(out.byte_count(), 0);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const int cx = f.left + x, cy = f.top + y;
      // Only pixels past the right or bottom edge are dropped. For frame_past_screen_edge_clipped,
      // a 6 x 5 frame at (5, 4) on an 8 x 6 screen keeps x 5..7 and y 4..5, which is 3 x 2 pixels.
      if (cx >= screen_w || cy >= screen_h) continue;
      const unsigned index = f.indices[static_cast<std::size_t>(y * f.width + x)];
      // The canvas is row-major with 4 bytes per pixel, so the pixel starts at (cy * width + cx) *
      // 4.
      std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(cy) * out.width + cx) * 4];
      p[0] = palette[index * 3];
      p[1] = palette[index * 3 + 1];
      p[2] = palette[index * 3 + 2];
      // A transparent index still writes its palette colour; only its alpha drops to 0, and the
      // decoder must match that byte for byte.
      p[3] = static_cast<int>(index) == f.transparent_index ? 0 : 255;
    }
  }
  return out;
}

// The two flags default to false, so the entries in kGifCases can leave them out.
struct GifCase {
  const char* name;
  int screen_w, screen_h;
  test::GifFrame first;
  bool local_palette = false;
  bool second_frame = false;
};

class GifDecodeTest : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifDecodeTest, DecodesTheFirstFrame) {
  // The case is copied so that the local palette can be attached to its first frame.
  GifCase c = GetParam();
  Bytes global = kPalette;
  Bytes colours = kPalette;
  if (c.local_palette) {
    // These colours differ from every entry in the global palette, so a decoder that used the
    // global palette for this frame would fail the comparison.
    c.first.local_palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    colours = c.first.local_palette;
  }
  std::vector<test::GifFrame> frames{c.first};
  if (c.second_frame) {
    // A later frame covering everything in another colour must not show.
    test::GifFrame second = frame_of(0, 0, c.screen_w, c.screen_h, 99);
    // Index 3 is white in the global palette, and this frame has no palette of its own.
    second.indices.assign(second.indices.size(), 3);
    frames.push_back(second);
  }
  test::ScratchDir dir;
  // The global palette is always written, so the local_palette case tests that the frame's own
  // palette overrides it.
  const auto decoded =
      decode_image(dir.write("anim.gif", test::encode_gif(c.screen_w, c.screen_h, global, frames)));
  ASSERT_TRUE(decoded) << decoded.error();
  const RgbaImage want = expected_canvas(c.screen_w, c.screen_h, c.first, colours);
  EXPECT_EQ(decoded.value().width, want.width);
  EXPECT_EQ(decoded.value().height, want.height);
  EXPECT_EQ(decoded.value().rgba, want.rgba);
}

test::GifFrame with_transparent_index(test::GifFrame f, int index) {
  f.transparent_index = index;
  return f;
}
test::GifFrame interlaced(test::GifFrame f) {
  f.interlaced = true;
  return f;
}

// Each entry gives the screen size and then the first frame, which is built from its own seed.
const GifCase kGifCases[] = {
    {"full_frame", 9, 7, frame_of(0, 0, 9, 7, 1)},
    {"transparent_index", 9, 7, with_transparent_index(frame_of(0, 0, 9, 7, 2), 1)},
    {"two_frames_first_only", 9, 7, frame_of(0, 0, 9, 7, 3), false, true},
    {"offset_frame_on_larger_screen", 12, 10, frame_of(3, 2, 5, 4, 4)},
    {"frame_past_screen_edge_clipped", 8, 6, frame_of(5, 4, 6, 5, 5)},
    {"local_palette", 9, 7, frame_of(0, 0, 9, 7, 6), true},
    {"interlaced", 7, 19, interlaced(frame_of(0, 0, 7, 19, 7))},
};

// The gtest names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Frames, GifDecodeTest, ::testing::ValuesIn(kGifCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quib
