/*
 * Checks that preview_to_color_image draws each grid cell as an 8-by-16 block from the cell's
 * glyph and stored colours, and that PNG export writes those same pixels. The raster tests read
 * pixels back with pixel and drawn_rows; drawn_rows turns a drawn cell back into glyph row bytes
 * for comparison with font data. The export tests write through a scratch folder and read the file
 * back with read_png_rgba. They also check that unknown extensions are refused without creating a
 * file, and that the system's error text is passed through.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

using testing::make_grid;
using testing::palette_cell;
using testing::uniform_grid;

constexpr CellRgba RED{255, 0, 0, 255};
constexpr CellRgba BLUE{0, 0, 255, 255};
constexpr CellRgba BLACK{0, 0, 0, 255};

// Pixels are four bytes each in row-major order. The row index is widened to size_t before
// multiplying.
CellRgba pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// Returns false at the first pixel that differs.
bool all_pixels(const RgbaImage& image, const CellRgba& color) {
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (pixel(image, x, y) != color) return false;
    }
  }
  return true;
}

PreviewCell colored_cell(std::uint8_t code, CellRgba fg, CellRgba bg) {
  PreviewCell cell;
  cell.code = code;
  cell.fg = fg;
  cell.bg = bg;
  return cell;
}

// Row bytes of one cell as drawn: bit (7 - x) set where the pixel shows the foreground colour.
std::array<std::uint8_t, 16> drawn_rows(const RgbaImage& image, std::uint32_t cell_x, std::uint32_t cell_y,
                                        const CellRgba& fg) {
  // A cell covers 8 columns from cell_x*8 and 16 rows from cell_y*16. A foreground pixel at column
  // gx sets bit 0x80 >> gx, so gx 0 gives 0x80 and gx 7 gives 0x01. Pixels of any other colour
  // leave their bit clear.
  std::array<std::uint8_t, 16> rows{};
  for (std::uint32_t gy = 0; gy < 16; ++gy) {
    for (std::uint32_t gx = 0; gx < 8; ++gx) {
      if (pixel(image, cell_x * 8 + gx, cell_y * 16 + gy) == fg)
        rows[gy] |= static_cast<std::uint8_t>(0x80 >> gx);
    }
  }
  return rows;
}

TEST(PreviewRaster, FullBlockShowsForegroundAndSpaceShowsBackground) {
  // 0xDB, the CP437 full block, lights every pixel in the foreground colour, while 0x20, the
  // space, shows only the background.
  const RgbaImage block = preview_to_color_image(uniform_grid(1, 1, colored_cell(0xDB, RED, BLUE)));
  EXPECT_EQ(block.width, 8u);
  EXPECT_EQ(block.height, 16u);
  EXPECT_TRUE(all_pixels(block, RED));
  EXPECT_TRUE(all_pixels(preview_to_color_image(uniform_grid(1, 1, colored_cell(0x20, RED, BLUE))), BLUE));
}

TEST(PreviewRaster, SizeIsEightBySixteenPerCellAndAtLeastOneCell) {
  struct Case {
    std::uint64_t width, height;
    std::uint32_t pixels_wide, pixels_high;
  };
  // 80 by 25 cells give 640 by 400 pixels. A zero width or height still yields one cell in that
  // direction, so 3 by 0 gives 24 by 16, and such images are all black.
  for (const Case& c : {Case{80, 25, 640, 400}, Case{0, 0, 8, 16}, Case{3, 0, 24, 16}, Case{0, 2, 8, 32}}) {
    const RgbaImage image =
        preview_to_color_image(uniform_grid(c.width, c.height, colored_cell(0xDB, RED, BLUE)));
    EXPECT_EQ(image.width, c.pixels_wide);
    EXPECT_EQ(image.height, c.pixels_high);
    EXPECT_EQ(image.rgba.size(), std::size_t{c.pixels_wide} * c.pixels_high * 4);
    if (c.width == 0 || c.height == 0) {
      EXPECT_TRUE(all_pixels(image, BLACK)) << c.width << "x" << c.height;
    }
  }
}

TEST(PreviewRaster, Mode4GridsDrawTheProtectedBank) {
  PreviewGrid grid = uniform_grid(1, 1, colored_cell(0x80, RED, BLUE));
  // CP437 0x80 is the C cedilla.
  EXPECT_EQ(drawn_rows(preview_to_color_image(grid), 0, 0, RED),
            (std::array<std::uint8_t, 16>{0x00, 0x00, 0x3C, 0x66, 0xC2, 0xC0, 0xC0, 0xC0, 0xC2, 0x66, 0x3C,
                                          0x0C, 0x06, 0x7C, 0x00, 0x00}));
  // The built-in Mode 4 bank has a two-row band at the top in that slot.
  grid.mode4 = true;
  // The braced list leaves the remaining 14 rows zero, so only the top two rows are lit.
  EXPECT_EQ(drawn_rows(preview_to_color_image(grid), 0, 0, RED), (std::array<std::uint8_t, 16>{0xFF, 0xFF}));
}

TEST(PreviewRaster, LoadedBankWinsOverTheBuiltInOnes) {
  auto bank = std::make_shared<FontBank>();
  std::array<std::uint8_t, 16> checker{};
  for (std::size_t row = 0; row < 16; ++row) {
    // Rows alternate 0xAA and 0x55 and are stored at code*16 + row, sixteen bytes per code.
    checker[row] = row % 2 ? 0x55 : 0xAA;
    (*bank)['A' * 16 + row] = checker[row];
  }
  PreviewGrid grid = make_grid(
      2, 1, [](std::uint64_t x, std::uint64_t) { return colored_cell(x == 0 ? 'A' : 'B', RED, BLUE); });
  grid.custom_font = bank;
  // mode4 is also on, so the loaded bank must take precedence over the Mode 4 bank as well.
  grid.mode4 = true;
  const RgbaImage image = preview_to_color_image(grid);
  EXPECT_EQ(drawn_rows(image, 0, 0, RED), checker);
  // 'B' has no bits set in the loaded bank, and its cell must draw empty rather than take a
  // built-in glyph.
  EXPECT_EQ(drawn_rows(image, 1, 0, RED), (std::array<std::uint8_t, 16>{}));  // empty in the loaded bank
}

TEST(PreviewRaster, UsesStoredColoursNotPaletteIndices) {
  PreviewCell cell = palette_cell(0xDB, 1, 2);
  // Only fg is overwritten. The full block shows that colour, so every pixel must be {1, 2, 3,
  // 255}, whatever the cell's palette indices are.
  cell.fg = {1, 2, 3, 255};
  EXPECT_TRUE(all_pixels(preview_to_color_image(uniform_grid(1, 1, cell)), (CellRgba{1, 2, 3, 255})));
}

TEST(PreviewRaster, PositionsMissingFromAShortCellListStayBlack) {
  PreviewGrid grid = uniform_grid(2, 1, colored_cell(0xDB, RED, BLUE));
  // Dropping the last cell leaves the second grid position with no data.
  grid.cells.pop_back();
  const RgbaImage image = preview_to_color_image(grid);
  EXPECT_EQ(pixel(image, 0, 0), RED);
  // (8,0) and (15,15) are the top-left and bottom-right pixels of the second cell.
  EXPECT_EQ(pixel(image, 8, 0), BLACK);
  EXPECT_EQ(pixel(image, 15, 15), BLACK);
}

TEST(PngExport, WritesThePreviewPixelsAsPng) {
  testing::ScratchDir dir;
  const PreviewGrid grid = mock_preview(OUTPUT_PROFILES[PROFILE_ANSI_256]);
  // Lower- and upper-case extensions are both accepted. Each file read back must equal the raster
  // drawn from the same grid.
  for (const char* name : {"mock.png", "MOCK.PNG"}) {
    ASSERT_TRUE(export_preview_image(grid, dir / name)) << name;
    const auto read = testing::read_png_rgba(dir / name);
    ASSERT_TRUE(read) << name;
    const RgbaImage expected = preview_to_color_image(grid);
    EXPECT_EQ(read->width, expected.width);
    EXPECT_EQ(read->height, expected.height);
    EXPECT_TRUE(read->rgba == expected.rgba) << name;
  }
}

TEST(PngExport, EncodesLargeImagesWhoseStreamOutgrowsTheFirstGuess) {
  // Noise barely compresses, so the encoder needs more than its first buffer.
  RgbaImage noise;
  noise.width = 64;
  noise.height = 64;
  noise.rgba.resize(noise.byte_count());
  std::uint32_t state = 12345;
  for (auto& byte : noise.rgba) {
    // This is the same step as test::Lcg, taking the top byte of the state.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  const auto png = encode_png(noise);
  ASSERT_TRUE(png) << png.error();
  // 64*64*4 gives 16384 bytes of noise, so the file must exceed 16384/8 + 4096 = 6144 bytes.
  EXPECT_GT(png.value().size(), noise.rgba.size() / 8 + 4096);
  testing::ScratchDir dir;
  testing::write_file(dir / "noise.png", png.value());
  const auto read = testing::read_png_rgba(dir / "noise.png");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->rgba == noise.rgba);
}

TEST(PngExport, RefusesNamesWithoutAKnownImageExtensionAndCreatesNothing) {
  testing::ScratchDir dir;
  const PreviewGrid grid = uniform_grid(2, 2, colored_cell(0xDB, RED, BLUE));
  // Only the final extension counts, so "picture.png.txt" is refused just like a bare name or a
  // trailing dot.
  for (const char* name : {"picture", "picture.", "picture.ans", "picture.png.txt"}) {
    const Status saved = export_preview_image(grid, dir / name);
    ASSERT_FALSE(saved) << name;
    EXPECT_FALSE(saved.error().empty());
    // A refused name must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

TEST(PngExport, ReportsTheOperatingSystemError) {
  testing::ScratchDir dir;
  const Status saved =
      export_preview_image(uniform_grid(1, 1, colored_cell(0xDB, RED, BLUE)), dir / "no" / "x.png");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No such file or directory");
}

}  // namespace
}  // namespace quib
