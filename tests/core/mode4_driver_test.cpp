/*
 * Drives the Mode 4 (XbinFont) conversion end to end on tiny and synthetic pictures. Helpers build
 * XBin-profile settings with fixed columns, fixed rows and a chosen scan resolution. They also
 * build 8x16 one-cell pictures split into two colours, and a copy of the CP437 bank whose 0xC4 is
 * replaced by a top band. The tests check the sampling grid each resolution picks, the code and
 * colours chosen for single cells, and what the preview grid records about its font. They also
 * check how a loaded bank changes the codes, that post-render runs on these grids, and that
 * results do not depend on the thread count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/color/nearest_palette_lookup.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/conversion_context.h"
#include "quibcore/convert/converter.h"
#include "quibcore/convert/mode4_cell.h"
#include "quibcore/fonts/candidate_codes.h"
#include "quibcore/fonts/cp437_font.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/postrender/post_render.h"

namespace quib {
namespace {

const OutputProfile& xbin() {
  return OUTPUT_PROFILES[PROFILE_XBIN];
}

// auto_rows is turned off so `rows` is used as given. The defaults of one column and one row make
// a whole 8x16 picture a single cell.
ConversionSettings mode4_settings(ScanResolution resolution, std::uint64_t columns = 1,
                                  std::uint64_t rows = 1) {
  ConversionSettings settings = settings_for_profile();
  settings.mode = ConversionMode::XbinFont;
  settings.columns = columns;
  settings.auto_rows = false;
  settings.rows = rows;
  settings.geometric_scan.scan_resolution = resolution;
  return settings;
}

// An 8 x 16 picture: the top `top_rows` pixel rows in one colour, the rest in another.
std::vector<std::uint8_t> split_cell(std::size_t top_rows, Rgb8 top, Rgb8 bottom) {
  // Pixels are written row by row, four bytes each with alpha 255, which gives 512 bytes in all.
  std::vector<std::uint8_t> bytes;
  for (std::size_t y = 0; y < 16; ++y) {
    const Rgb8 c = y < top_rows ? top : bottom;
    for (std::size_t x = 0; x < 8; ++x) {
      bytes.insert(bytes.end(), {c.r, c.g, c.b, 255});
    }
  }
  return bytes;
}

constexpr Rgb8 RED{170, 0, 0};   // VGA 4
constexpr Rgb8 BLUE{0, 0, 170};  // VGA 1

// A CP437 bank whose 0xC4 is a band over the top eight pixel rows.
SharedFontBank banded_bank() {
  // The copy starts from the built-in bank, so only slot 0xC4 differs. The shared pointer lets a
  // grid keep hold of the same bank.
  auto bank = std::make_shared<FontBank>(cp437_font_8x16());
  for (std::size_t y = 0; y < FONT_GLYPH_HEIGHT; ++y) {
    (*bank)[0xC4 * FONT_GLYPH_HEIGHT + y] = y < 8 ? 0xFF : 0x00;
  }
  return bank;
}

struct SamplingCase {
  const char* name;
  ScanResolution resolution;
  std::vector<std::uint8_t> pixels;
  std::size_t rows;  // sampling rows expected (4 columns always)
};

TEST(Mode4SamplingTest, ResolutionPicksTheGrid) {
  // With top_rows 0 every row takes the bottom colour, so passing RED twice gives a uniform cell.
  const std::vector<std::uint8_t> uniform = split_cell(0, RED, RED);
  // Greys 46 and 40 fall to different palette entries (8 and 0) but lie too close to refine.
  const std::vector<std::uint8_t> faint = split_cell(2, {46, 46, 46}, {40, 40, 40});
  // Two rows of red over fourteen of blue.
  const std::vector<std::uint8_t> edge = split_cell(2, RED, BLUE);
  // The coarse and fine resolutions give 4 and 8 sampling rows whatever the picture. Adaptive
  // stays at 4 for these uniform and faint cells and moves to 8 only for the hard edge.
  const SamplingCase cases[] = {
      {"coarse", ScanResolution::Block4x8Sample2x2, edge, 4},
      {"fine", ScanResolution::Block8x16Sample4x4, uniform, 8},
      {"adaptive, uniform", ScanResolution::AdaptiveMixed, uniform, 4},
      {"adaptive, two faint indices", ScanResolution::AdaptiveMixed, faint, 4},
      {"adaptive, a hard edge", ScanResolution::AdaptiveMixed, edge, 8},
  };
  const Palette& palette = palette_for_profile(xbin().color_mode);
  for (const SamplingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionSettings settings = mode4_settings(c.resolution);
    // The lookup and the context are rebuilt for each case, because the settings change with the
    // resolution.
    const NearestPaletteLookup lookup(palette, settings.geometric_scan.color_metric);
    const ConversionContext context =
        make_conversion_context(xbin(), settings, RgbaView{c.pixels, 8, 16}, palette, lookup);
    const CellPosition cell = context.cell(0, 0);
    // The whole-cell mean over the 8x16 bounds is computed here and handed to the sampler with the
    // cell.
    const Rgbf average = average_region(context.image, PixelBounds{0, 0, 8, 16});
    const CellSamples samples = sample_mode4_cell(context, cell, average);
    // The width is 4 in every case and only the height varies, so the index count is 4 times the
    // expected rows.
    EXPECT_EQ(samples.sw, 4u);
    EXPECT_EQ(samples.sh, c.rows);
    EXPECT_EQ(samples.indices.size(), 4 * c.rows);
  }
}

struct CellCase {
  const char* name;
  std::vector<std::uint8_t> pixels;
  ScanResolution resolution;
  bool loaded;
  std::uint8_t code;
  std::uint8_t fg;
  std::uint8_t bg;
};

TEST(Mode4ConvertTest, OneCellPictures) {
  // fg and bg are palette indices; 4 and 1 are the VGA entries noted beside RED and BLUE.
  const CellCase cases[] = {
      {"solid red is a full block on black", split_cell(0, RED, RED), ScanResolution::Block8x16Sample4x4,
       false, 0xDB, 4, 0},
      // Blue is ranked first (equal counts, lower index), so the band is drawn in red inverted.
      {"red over blue halves: eight-row band", split_cell(8, RED, BLUE), ScanResolution::Block8x16Sample4x4,
       false, 0x83, 4, 1},
      {"red over blue halves, coarse", split_cell(8, RED, BLUE), ScanResolution::Block4x8Sample2x2, false,
       0x83, 4, 1},
      {"a loaded bank's band glyph", split_cell(8, RED, BLUE), ScanResolution::Block8x16Sample4x4, true, 0xC4,
       4, 1},
      // One colour, and that colour 0: a black full block.
      {"black is a black block", split_cell(0, {0, 0, 0}, {0, 0, 0}), ScanResolution::AdaptiveMixed, false,
       0xDB, 0, 0},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A null bank selects the built-in glyphs. The loaded case passes banded_bank, whose 0xC4 band
    // is then expected in place of 0x83.
    const PreviewGrid grid = render_preview_from_rgba(xbin(), mode4_settings(c.resolution), 8, 16, c.pixels,
                                                      c.loaded ? banded_bank() : nullptr);
    ASSERT_EQ(grid.cells.size(), 1u);
    const PreviewCell& cell = grid.cells[0];
    EXPECT_EQ(int(cell.code), int(c.code));
    EXPECT_EQ(int(cell.fg_index), int(c.fg));
    EXPECT_EQ(int(cell.bg_index), int(c.bg));
  }
}

TEST(Mode4ConvertTest, GridCarriesTheJobsFontAndTheFlag) {
  const auto pixels = split_cell(8, RED, BLUE);
  const SharedFontBank bank = banded_bank();
  const PreviewGrid loaded =
      render_preview_from_rgba(xbin(), mode4_settings(ScanResolution::AdaptiveMixed), 8, 16, pixels, bank);
  // Comparing shared pointers shows the grid holds the very bank that was passed in.
  EXPECT_EQ(loaded.custom_font, bank);
  EXPECT_TRUE(loaded.mode4);
  const PreviewGrid builtin =
      render_preview_from_rgba(xbin(), mode4_settings(ScanResolution::AdaptiveMixed), 8, 16, pixels, nullptr);
  EXPECT_EQ(builtin.custom_font, nullptr);
  EXPECT_TRUE(builtin.mode4);
  // Unusable input gives the placeholder, which is no Mode 4 grid.
  const PreviewGrid mock = render_preview_from_rgba(xbin(), mode4_settings(ScanResolution::AdaptiveMixed), 8,
                                                    16, std::span(pixels).first(pixels.size() - 1), bank);
  // The span is cut one byte short of 512, so it no longer fits 8 x 16 x 4. The placeholder
  // carries no bank.
  EXPECT_EQ(mock.custom_font, nullptr);
  EXPECT_FALSE(mock.mode4);
  EXPECT_EQ(mock.width, MOCK_PREVIEW_WIDTH);
}

TEST(Mode4ConvertTest, LoadedBankChangesTheCodesOfAPicture) {
  const auto pixels = synthetic::make_photo_like_image(320, 200);
  // 80 columns by 50 rows over 320x200 gives 4000 cells to compare.
  const ConversionSettings settings = mode4_settings(ScanResolution::Block8x16Sample4x4, 80, 50);
  const PreviewGrid builtin = render_preview_from_rgba(xbin(), settings, 320, 200, pixels, nullptr);
  const PreviewGrid loaded = render_preview_from_rgba(xbin(), settings, 320, 200, pixels, banded_bank());
  std::size_t differing = 0;
  std::size_t extended_only = 0;
  for (std::size_t i = 0; i < builtin.cells.size(); ++i) {
    differing += builtin.cells[i].code != loaded.cells[i].code ? 1 : 0;
    // Counts loaded-bank codes that BUILTIN_CODES lacks; at least one must appear.
    extended_only += std::ranges::find(BUILTIN_CODES, loaded.cells[i].code) == BUILTIN_CODES.end() ? 1 : 0;
    // The built-in bank offers nothing from 0xB3 up but the four half blocks and the dot.
    const std::uint8_t code = builtin.cells[i].code;
    EXPECT_TRUE(code < 0xB3 || (code >= 0xDB && code <= 0xDF) || code == 0xFA) << int(code);
  }
  // More than one cell in twenty, that is over 200 of 4000, must change code once the loaded bank
  // is used.
  EXPECT_GT(differing, builtin.cells.size() / 20);
  EXPECT_GT(extended_only, 0u);
}

TEST(Mode4ConvertTest, PostRenderRunsOnModeFourGrids) {
  const auto pixels = synthetic::make_photo_like_image(320, 200);
  ConversionSettings plain = mode4_settings(ScanResolution::AdaptiveMixed, 80, 50);
  ConversionSettings cleaned = plain;
  cleaned.post_render = {true, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.2f};
  // The expected grid is the plain conversion with apply_post_render run on it afterwards.
  // Converting with the post-render settings must give exactly those cells.
  PreviewGrid expected = render_preview_from_rgba(xbin(), plain, 320, 200, pixels, nullptr);
  // Copied before apply_post_render changes expected in place, so the last check can show that the
  // pass changed something.
  const PreviewGrid unchanged = expected;
  apply_post_render(xbin().color_mode, xbin().background_mode, cleaned, expected);
  const PreviewGrid got = render_preview_from_rgba(xbin(), cleaned, 320, 200, pixels, nullptr);
  EXPECT_EQ(got.cells, expected.cells);
  EXPECT_NE(got.cells, unchanged.cells);
  EXPECT_TRUE(got.mode4);
}

TEST(Mode4ConvertTest, SameGridAtAnyThreadCount) {
  const auto pixels = synthetic::make_photo_like_image(240, 150);
  for (ScanResolution resolution : {ScanResolution::Block4x8Sample2x2, ScanResolution::Block8x16Sample4x4,
                                    ScanResolution::AdaptiveMixed}) {
    // Each resolution is run with an empty pointer, meaning the built-in bank, and with the banded
    // bank.
    for (const SharedFontBank& bank : {SharedFontBank{}, banded_bank()}) {
      SCOPED_TRACE(testing::Message()
                   << "resolution " << static_cast<int>(resolution) << " loaded " << (bank != nullptr));
      const ConversionSettings settings = mode4_settings(resolution, 60, 40);
      // The trailing braced value is what the loop varies as the thread count; the single-thread
      // grid is the reference the others must equal.
      const PreviewGrid one = render_preview_from_rgba(xbin(), settings, 240, 150, pixels, bank, {1});
      for (unsigned threads : {2u, 4u}) {
        const PreviewGrid many =
            render_preview_from_rgba(xbin(), settings, 240, 150, pixels, bank, {threads});
        EXPECT_EQ(many.cells, one.cells) << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace quib
