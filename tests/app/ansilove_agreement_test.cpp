// Our files drawn by an independent renderer (Debian's ansilove) must show the same pixels as our
// own preview raster: the glyphs, colours, attributes, palette and embedded font all have to be
// read back the way we meant them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/preview_raster.h"
#include "quibapp/export/xbin_writer.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

using testing::Bytes;
using testing::make_grid;
using testing::palette_cell;

const std::filesystem::path ANSILOVE = "/usr/bin/ansilove";

using PixelMap = std::function<CellRgba(const CellRgba&)>;

CellRgba same_colour(const CellRgba& c) {
  return c;
}

// An XBIN palette holds 6-bit DAC values; a viewer widens them back to 8 bits by repeating the top
// bits, so a colour that is not a VGA one comes back slightly changed.
CellRgba through_dac(const CellRgba& c) {
  auto widen = [](std::uint8_t v) {
    const int six = v >> 2;
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
  };
  return {widen(c[0]), widen(c[1]), widen(c[2]), 255};
}

::testing::AssertionResult same_pixels(const RgbaImage& theirs, const RgbaImage& ours, const PixelMap& map) {
  if (theirs.width < ours.width || theirs.height < ours.height) {
    return ::testing::AssertionFailure() << fmt::format("renderer drew {}x{}, we drew {}x{}", theirs.width,
                                                        theirs.height, ours.width, ours.height);
  }
  std::size_t differing = 0;
  std::string first;
  for (std::uint32_t y = 0; y < ours.height; ++y) {
    for (std::uint32_t x = 0; x < ours.width; ++x) {
      const std::size_t a = (std::size_t{y} * theirs.width + x) * 4;
      const std::size_t b = (std::size_t{y} * ours.width + x) * 4;
      const CellRgba their_px{theirs.rgba[a], theirs.rgba[a + 1], theirs.rgba[a + 2], theirs.rgba[a + 3]};
      const CellRgba our_px =
          map(CellRgba{ours.rgba[b], ours.rgba[b + 1], ours.rgba[b + 2], ours.rgba[b + 3]});
      if (their_px != our_px) {
        if (differing++ == 0) {
          first = fmt::format("first at pixel ({}, {}) = cell ({}, {}): renderer {},{},{} ours {},{},{}", x,
                              y, x / 8, y / 16, their_px[0], their_px[1], their_px[2], our_px[0], our_px[1],
                              our_px[2]);
        }
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, " << first;
}

struct Rendering {
  std::string type;  // ansilove's file type: ans, bin, xb
  bool ice = false;
};

std::optional<RgbaImage> render_with_ansilove(const testing::ScratchDir& dir, const Bytes& file,
                                              std::uint64_t columns, const Rendering& how) {
  const auto in = dir / ("art." + how.type);
  const auto out = dir / ("art." + how.type + ".png");
  testing::write_file(in, file);
  // 80x25 is the VGA 8x16 font; 8-pixel letter spacing as in our cells.
  std::vector<std::string> args = {
      ANSILOVE.string(),       "-q", "-f",        "80x25", "-b", "8", "-t", how.type, "-c",
      std::to_string(columns), "-o", out.string()};
  if (how.ice) args.push_back("-i");
  args.push_back(in.string());
  const int status = testing::run_program(args);
  if (status != 0) {
    ADD_FAILURE() << "ansilove exited with " << status;
    return std::nullopt;
  }
  return testing::read_png_rgba(out);
}

// The bank ansilove draws ANSI and BIN files with. Its "80x25" font is not the IBM VGA ROM bank we
// draw with (M, T, V, W, X, 0 and others are narrower), so for those formats our raster is drawn
// with ansilove's own glyphs, read back from a rendering of all 256 codes in white on black. XBIN
// files embed our bank and are compared against it unchanged.
SharedFontBank ansilove_font() {
  static const SharedFontBank bank = [] {
    const PreviewGrid all_codes = make_grid(16, 16, [](std::uint64_t x, std::uint64_t y) {
      return palette_cell(static_cast<std::uint8_t>(y * 16 + x), 15, 0);
    });
    testing::ScratchDir dir;
    auto font = std::make_shared<FontBank>();
    const auto drawn = render_with_ansilove(dir, bin_file_bytes(all_codes), 16, {"bin", false});
    if (!drawn) return SharedFontBank(font);
    for (std::size_t code = 0; code < 256; ++code) {
      for (std::uint32_t gy = 0; gy < 16; ++gy) {
        std::uint8_t row = 0;
        for (std::uint32_t gx = 0; gx < 8; ++gx) {
          const std::size_t px = ((code / 16 * 16 + gy) * std::size_t{drawn->width} + code % 16 * 8 + gx) * 4;
          if (drawn->rgba[px] == 255) row |= static_cast<std::uint8_t>(0x80 >> gx);
        }
        (*font)[code * 16 + gy] = row;
      }
    }
    return SharedFontBank(font);
  }();
  return bank;
}

RgbaImage raster_in_ansilove_font(PreviewGrid grid) {
  grid.custom_font = ansilove_font();
  return preview_to_color_image(grid);
}

// An ANSI file is meant for an 80-column screen: narrower grids end their rows with CR LF.
constexpr std::uint64_t ANSI_SCREEN_COLUMNS = 80;

// Glyphs an ANSI stream cannot carry as plain bytes: they are line, tab and escape controls or
// the end-of-file marker for ANSI readers.
bool is_stream_control(std::uint8_t code) {
  return code == 0x07 || code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0D || code == 0x1A ||
         code == 0x1B;
}

// Every foreground over every background (bright ones included) and a wide spread of glyphs.
PreviewGrid many_glyphs_16(std::uint64_t width, std::uint64_t height, bool for_stream) {
  return make_grid(width, height, [&](std::uint64_t x, std::uint64_t y) {
    auto code = static_cast<std::uint8_t>((y * width + x) * 7 + 1);
    if (for_stream && is_stream_control(code)) code = 0xB1;
    return palette_cell(code, static_cast<std::uint8_t>((x + y) % 16),
                        static_cast<std::uint8_t>((x / 16 + 3 * y) % 16));
  });
}

class SixteenColourMocks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SixteenColourMocks, AnsiBinAndXbinRenderLikeOurRaster) {
  const OutputProfile& profile = OUTPUT_PROFILES[GetParam()];
  const PreviewGrid grid = mock_preview(profile);
  const RgbaImage ours = preview_to_color_image(grid);
  const bool ice = profile.color_mode == COLOR_MODE_ICE;
  testing::ScratchDir dir;

  const RgbaImage ours_in_their_font = raster_in_ansilove_font(grid);
  const auto ansi = ansi16_file_bytes(grid);
  ASSERT_TRUE(ansi);
  auto theirs = render_with_ansilove(dir, ansi.value(), ANSI_SCREEN_COLUMNS, {"ans", ice});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(same_pixels(*theirs, ours_in_their_font, same_colour)) << "ANSI of " << profile.label;

  theirs = render_with_ansilove(dir, bin_file_bytes(grid), grid.width, {"bin", ice});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(same_pixels(*theirs, ours_in_their_font, same_colour)) << "BIN of " << profile.label;

  const auto xbin = xbin_file_bytes(grid, profile.color_mode);
  ASSERT_TRUE(xbin);
  theirs = render_with_ansilove(dir, xbin.value().bytes, grid.width, {"xb", false});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(same_pixels(*theirs, ours, same_colour)) << "XBIN of " << profile.label;
}

INSTANTIATE_TEST_SUITE_P(Profiles, SixteenColourMocks,
                         ::testing::Values(PROFILE_DOS_ANSI, PROFILE_ICE_ANSI, PROFILE_BIN, PROFILE_XBIN,
                                           PROFILE_AVATAR));

class ManyGlyphs : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(ManyGlyphs, IceAnsiBinAndXbinRenderLikeOurRaster) {
  const std::uint64_t width = GetParam();
  testing::ScratchDir dir;

  const PreviewGrid stream_grid = many_glyphs_16(width, 12, true);
  const auto ansi = ansi16_file_bytes(stream_grid);
  ASSERT_TRUE(ansi);
  auto theirs = render_with_ansilove(dir, ansi.value(), ANSI_SCREEN_COLUMNS, {"ans", true});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(same_pixels(*theirs, raster_in_ansilove_font(stream_grid), same_colour)) << "ANSI";

  // Binary formats carry every glyph, controls included.
  const PreviewGrid grid = many_glyphs_16(width, 12, false);
  theirs = render_with_ansilove(dir, bin_file_bytes(grid), width, {"bin", true});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(same_pixels(*theirs, raster_in_ansilove_font(grid), same_colour)) << "BIN";

  const auto xbin = xbin_file_bytes(grid, COLOR_MODE_ICE);
  ASSERT_TRUE(xbin);
  theirs = render_with_ansilove(dir, xbin.value().bytes, width, {"xb", false});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(same_pixels(*theirs, preview_to_color_image(grid), same_colour)) << "XBIN";
}

// 80 columns exercises the line-break-free wrap of the ANSI writer.
INSTANTIATE_TEST_SUITE_P(Widths, ManyGlyphs, ::testing::Values(37, 80));

TEST(AnsiloveAgreement, ReducedXbinOfA256ColourGridShowsItsColoursThroughTheDac) {
  // Sixteen indices, so each keeps a slot of its own; backgrounds use slots from 8 up.
  constexpr std::uint8_t indices[16] = {196, 21,  46, 226, 201, 51,  208, 93,
                                        130, 250, 17, 88,  28,  235, 214, 159};
  const PreviewGrid grid = make_grid(24, 10, [&](std::uint64_t x, std::uint64_t y) {
    return palette_cell(static_cast<std::uint8_t>(0xB0 + (x + y) % 4 * 9), indices[(x + 2 * y) % 16],
                        indices[(x / 3 + y) % 16], ansi256_palette());
  });
  // The ANSI 256 mock preview uses eight indices with colours of its own.
  for (const PreviewGrid& g : {grid, mock_preview(OUTPUT_PROFILES[PROFILE_ANSI_256])}) {
    const auto xbin = xbin_file_bytes(g, COLOR_MODE_ANSI_256);
    ASSERT_TRUE(xbin);
    testing::ScratchDir dir;
    const auto theirs = render_with_ansilove(dir, xbin.value().bytes, g.width, {"xb", false});
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(same_pixels(*theirs, preview_to_color_image(g), through_dac)) << g.width << "x" << g.height;
  }
}

TEST(AnsiloveAgreement, Mode4XbinCarriesItsFont) {
  const PreviewGrid base = make_grid(32, 6, [](std::uint64_t x, std::uint64_t y) {
    return palette_cell(static_cast<std::uint8_t>(0x80 + (y * 32 + x) % 128),
                        static_cast<std::uint8_t>(x % 16), static_cast<std::uint8_t>((y + 1) % 16));
  });
  auto custom = std::make_shared<FontBank>();
  for (std::size_t i = 0; i < custom->size(); ++i) (*custom)[i] = static_cast<std::uint8_t>(i * 37 + i / 16);

  for (const bool loaded : {false, true}) {
    PreviewGrid grid = base;
    grid.mode4 = true;
    if (loaded) grid.custom_font = custom;
    const auto xbin = xbin_file_bytes(grid, COLOR_MODE_ICE);
    ASSERT_TRUE(xbin);
    testing::ScratchDir dir;
    const auto theirs = render_with_ansilove(dir, xbin.value().bytes, grid.width, {"xb", false});
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(same_pixels(*theirs, preview_to_color_image(grid), same_colour)) << "loaded bank: " << loaded;
  }
}

}  // namespace
}  // namespace quib
