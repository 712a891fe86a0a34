/*
 * Builds small grids and compares the XBIN and BIN writers' output byte for byte: header, palette,
 * embedded font and cell pairs. For 16-colour modes the palette is fixed. For 256-colour grids the
 * writer ranks the used indices by weight, gives the first sixteen their own slots, maps the rest
 * to the nearest slot and sets the non-blink flag when a background uses slot 8 or above. File
 * writing is checked for its success and error paths.
 */
#include <gtest/gtest.h>

#include <memory>

#include "quibcore/fonts/cp437_font.h"
#include "quibcore/fonts/protected_font.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/xbin_writer.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

using testing::Bytes;
using testing::make_grid;
using testing::palette_cell;
using testing::uniform_grid;

// The layout these offsets assume is an 11-byte header whose last byte holds the flags, 48 bytes
// for 16 three-byte colours, 4096 bytes for 256 glyphs of 16 rows, and then two bytes per cell.
constexpr std::size_t PALETTE_AT = 11;
constexpr std::size_t FONT_AT = PALETTE_AT + 48;
constexpr std::size_t CELLS_AT = FONT_AT + 4096;
constexpr std::size_t FLAGS_AT = 10;

// A failed build is recorded as a test failure and yields an empty file, so later slices compare
// as empty instead of indexing out of range.
XbinFile xbin(const PreviewGrid& grid, std::uint8_t color_mode) {
  auto file = xbin_file_bytes(grid, color_mode);
  EXPECT_TRUE(file) << file.error();
  return file ? file.value() : XbinFile{};
}

// Returns empty when the range runs past the end, so a short file fails the comparison instead of
// reading beyond the buffer.
Bytes slice(const Bytes& bytes, std::size_t at, std::size_t count) {
  if (at + count > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

Bytes font_of(const Bytes& xbin_bytes) {
  return slice(xbin_bytes, FONT_AT, 4096);
}
Bytes bank_bytes(const FontBank& bank) {
  return Bytes(bank.begin(), bank.end());
}

// The palette of every 16-colour XBIN: the VGA colours as 6-bit DAC values.
const Bytes VGA_DAC = {0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x2A,
                       0x2A, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x2A, 0x15, 0x00, 0x2A, 0x2A, 0x2A,
                       0x15, 0x15, 0x15, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x15, 0x15, 0x3F, 0x3F,
                       0x3F, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x3F, 0x3F, 0x3F};

TEST(XbinWriter, HeaderPaletteFontAndCellsOfASmallGrid) {
  // 3 x 2 cells: header "XBIN" 1A, width 3, height 2, font height 16, palette and font flags.
  const PreviewGrid grid = make_grid(3, 2, [](std::uint64_t x, std::uint64_t y) {
    // Cell (0,0) gets code 0. Each other cell gets 'a' + x + 3y, foreground x + 10 and background
    // y, so (0,1) reads 'd' with attribute 1 << 4 | 10 = 0x1A.
    return palette_cell(static_cast<std::uint8_t>(x == 0 && y == 0 ? 0 : 'a' + x + 3 * y),
                        static_cast<std::uint8_t>(x + 10), static_cast<std::uint8_t>(y));
  });
  const XbinFile file = xbin(grid, COLOR_MODE_ICE);
  // Six cells of two bytes follow the font.
  ASSERT_EQ(file.bytes.size(), CELLS_AT + 12);
  EXPECT_EQ(slice(file.bytes, 0, 11), (Bytes{0x58, 0x42, 0x49, 0x4E, 0x1A, 3, 0, 2, 0, 0x10, 0x03}));
  EXPECT_EQ(slice(file.bytes, PALETTE_AT, 48), VGA_DAC);
  EXPECT_EQ(font_of(file.bytes), bank_bytes(cp437_font_8x16()));
  // Code 0 becomes a space; attribute = background << 4 | foreground.
  EXPECT_EQ(slice(file.bytes, CELLS_AT, 12),
            (Bytes{0x20, 0x0A, 'b', 0x0B, 'c', 0x0C, 'd', 0x1A, 'e', 0x1B, 'f', 0x1C}));
  EXPECT_EQ(file.kind, XbinKind::Palette16);
}

TEST(XbinWriter, OneBrightBackgroundSetsTheNonBlinkFlag) {
  PreviewGrid grid = uniform_grid(4, 4, palette_cell(0xDB, 15, 7));
  EXPECT_EQ(xbin(grid, COLOR_MODE_DOS_BLINK).bytes[FLAGS_AT], 0x03);
  // Backgrounds of 7 alone need no non-blink bit. One cell with background 8 adds 0x08 to the
  // flags, and its attribute is 8 << 4 | 0 = 0x80.
  grid.cells[9] = palette_cell(0xDB, 0, 8);
  const XbinFile file = xbin(grid, COLOR_MODE_DOS_BLINK);
  EXPECT_EQ(file.bytes[FLAGS_AT], 0x0B);
  EXPECT_EQ(file.bytes[CELLS_AT + 2 * 9 + 1], 0x80);
}

TEST(XbinWriter, EightyByTwentyFiveSizes) {
  const PreviewGrid grid = uniform_grid(80, 25, palette_cell('#', 2, 0));
  // 11 + 48 + 4096 + 2000 * 2 = 8155; BIN keeps only the 4000 cell bytes, with no header, palette
  // or font.
  EXPECT_EQ(xbin(grid, COLOR_MODE_ICE).bytes.size(), 8155u);
  EXPECT_EQ(bin_file_bytes(grid).size(), 4000u);
}

TEST(XbinWriter, EmbedsTheBankTheGridWasDrawnWith) {
  auto custom = std::make_shared<FontBank>();
  for (std::size_t i = 0; i < custom->size(); ++i) (*custom)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  PreviewGrid grid = uniform_grid(2, 1, palette_cell(0x80, 7, 0));

  // Without mode4 the CP437 bank is used. Setting mode4 switches to the built-in Mode 4 bank and
  // kind, and a custom_font on the grid takes precedence over both.
  EXPECT_EQ(font_of(xbin(grid, COLOR_MODE_ICE).bytes), bank_bytes(cp437_font_8x16()));
  grid.mode4 = true;
  const XbinFile builtin = xbin(grid, COLOR_MODE_ICE);
  EXPECT_EQ(font_of(builtin.bytes), bank_bytes(xbin_custom_font_8x16()));
  EXPECT_EQ(builtin.kind, XbinKind::Mode4Font);
  grid.custom_font = custom;
  EXPECT_EQ(font_of(xbin(grid, COLOR_MODE_ICE).bytes), bank_bytes(*custom));
}

// 256-colour grids: indices weighed 2 per foreground and 1 per background use.
TEST(XbinWriter, TwoUsedIndicesTakeTheFirstSlotsAndVgaFillsTheRest) {
  // Index 196 weighs 2 as the foreground in each of the two cells (4), and 21 weighs 1 as each
  // background (2). So 196 takes slot 0, 21 takes slot 1, and each attribute is 1 << 4 | 0 = 0x10.
  const PreviewGrid grid = uniform_grid(2, 1, palette_cell('x', 196, 21, ansi256_palette()));
  const XbinFile file = xbin(grid, COLOR_MODE_ANSI_256);
  Bytes expected_palette = {0x3F, 0x00, 0x00, 0x00, 0x00, 0x3F};  // 196 (255,0,0), then 21 (0,0,255)
  expected_palette.insert(expected_palette.end(), VGA_DAC.begin() + 6, VGA_DAC.end());
  EXPECT_EQ(slice(file.bytes, PALETTE_AT, 48), expected_palette);
  EXPECT_EQ(slice(file.bytes, CELLS_AT, 4), (Bytes{'x', 0x10, 'x', 0x10}));
  // Only slots 0 and 1 are used, both below 8, so the non-blink bit stays clear.
  EXPECT_EQ(file.bytes[FLAGS_AT], 0x03);
  EXPECT_EQ(file.kind, XbinKind::Reduced256);
  EXPECT_EQ(font_of(file.bytes), bank_bytes(cp437_font_8x16()));
}

TEST(XbinWriter, HeavierIndexFirstAndEqualWeightsInIndexOrder) {
  // Weights: 200 = 1 + 2 + 1 = 4, 90 = 2 + 2 = 4, 50 = 2, 30 = 1 + 1 = 2.
  const Palette& p = ansi256_palette();
  const PreviewGrid grid = make_grid(4, 1, [&](std::uint64_t x, std::uint64_t) {
    if (x == 0) return palette_cell('a', 50, 200, p);   // 50: 2, 200: 1
    if (x == 1) return palette_cell('b', 200, 200, p);  // 200: 3 more
    return palette_cell('c', 90, 30, p);                // x 2 and 3: 90: 4, 30: 2
  });
  const XbinFile file = xbin(grid, COLOR_MODE_ANSI_256);
  // Slots: 90, 200 (weight 4), then 30, 50 (weight 2): equal weights by ascending index.
  auto dac = [&](std::uint8_t index) {
    // Shifting right by 2 maps 8-bit channels 0..255 onto the 6-bit range 0..63.
    return Bytes{static_cast<std::uint8_t>(p[index].r >> 2), static_cast<std::uint8_t>(p[index].g >> 2),
                 static_cast<std::uint8_t>(p[index].b >> 2)};
  };
  Bytes expected;
  for (std::uint8_t index : {90, 200, 30, 50}) {
    const Bytes d = dac(index);
    expected.insert(expected.end(), d.begin(), d.end());
  }
  EXPECT_EQ(slice(file.bytes, PALETTE_AT, 12), expected);
  // In cell 'a', foreground 50 in slot 3 sits over background 200 in slot 1, giving 0x13. In the
  // 'c' cells, 90 in slot 0 sits over 30 in slot 2, giving 0x20.
  EXPECT_EQ(slice(file.bytes, CELLS_AT, 8), (Bytes{'a', 0x13, 'b', 0x11, 'c', 0x20, 'c', 0x20}));
}

TEST(XbinWriter, SlotTakesTheColourTheIndexShowedFirst) {
  // Index 40 is met first as a background carrying (8, 12, 16), later as a foreground carrying
  // another colour: the slot keeps the first.
  PreviewCell first = palette_cell('a', 41, 40, ansi256_palette());
  first.bg = {8, 12, 16, 255};
  PreviewCell second = palette_cell('b', 40, 41, ansi256_palette());
  second.fg = {200, 200, 200, 255};
  const PreviewGrid grid =
      make_grid(2, 1, [&](std::uint64_t x, std::uint64_t) { return x == 0 ? first : second; });
  // Slot 0 holds the background override (8,12,16), shifted to (2,3,4), rather than the later
  // foreground override.
  const XbinFile file = xbin(grid, COLOR_MODE_ANSI_256);
  // 40 and 41 both weigh 3; 40 comes first.
  EXPECT_EQ(slice(file.bytes, PALETTE_AT, 3), (Bytes{2, 3, 4}));
}

TEST(XbinWriter, SeventeenthIndexGoesToTheNearestSlotLowestSlotOnTies) {
  // Seventeen indices of equal weight with hand-picked colours: the highest index (116) is the one
  // left without a slot. Its colour is nearest to the colours of slots 3 and 9, which are equal,
  // so slot 3 wins.
  const std::array<CellRgba, 17> colors = {{{0, 0, 0, 255},
                                            {250, 0, 0, 255},
                                            {0, 250, 0, 255},
                                            {100, 100, 40, 255},
                                            {0, 0, 250, 255},
                                            {250, 250, 0, 255},
                                            {0, 250, 250, 255},
                                            {250, 0, 250, 255},
                                            {250, 250, 250, 255},
                                            {100, 100, 40, 255},
                                            {60, 0, 0, 255},
                                            {0, 60, 0, 255},
                                            {0, 0, 60, 255},
                                            {60, 60, 0, 255},
                                            {0, 60, 60, 255},
                                            {60, 0, 60, 255},
                                            {104, 96, 44, 255}}};
  const PreviewGrid grid = make_grid(17, 1, [&](std::uint64_t x, std::uint64_t) {
    PreviewCell cell;
    cell.code = 'q';
    // Each index 100 + x is both foreground and background of one cell, so all seventeen weigh 3
    // and only index order ranks them.
    cell.fg_index = cell.bg_index = static_cast<std::uint8_t>(100 + x);
    cell.fg = cell.bg = colors[x];
    return cell;
  });
  const XbinFile file = xbin(grid, COLOR_MODE_ANSI_256);
  // Index 116 takes slot 3 for both colours, giving 0x33; index 115, the last one kept, fills slot
  // 15, giving 0xFF.
  EXPECT_EQ(file.bytes[CELLS_AT + 2 * 16 + 1], 0x33);
  EXPECT_EQ(file.bytes[CELLS_AT + 2 * 15 + 1], 0xFF);
  // Slots 8 and up appear as backgrounds, so bright backgrounds must not blink.
  EXPECT_EQ(file.bytes[FLAGS_AT], 0x0B);
}

TEST(XbinWriter, ReducedGridNeedsNonBlinkOnlyForBackgroundSlotsFromEight) {
  const Palette& p = ansi256_palette();
  // Nine light foregrounds over one heavy background: the background takes slot 0.
  const PreviewGrid dark_bg = make_grid(9, 1, [&](std::uint64_t x, std::uint64_t) {
    // Background 200 weighs 9 against 2 for each foreground, so it takes slot 0 and the
    // foregrounds take slots 1 to 9.
    return palette_cell('f', static_cast<std::uint8_t>(100 + x), 200, p);
  });
  EXPECT_EQ(xbin(dark_bg, COLOR_MODE_ANSI_256).bytes[FLAGS_AT], 0x03);
  // Swapped: the ninth background lands in slot 9.
  const PreviewGrid bright_bg = make_grid(9, 1, [&](std::uint64_t x, std::uint64_t) {
    // Foreground 200 now weighs 18 and takes slot 0. The backgrounds weigh 1 each and fill slots 1
    // to 9 in index order, so cell 8 is slot 9 over slot 0, giving 0x90.
    return palette_cell('f', 200, static_cast<std::uint8_t>(100 + x), p);
  });
  const XbinFile file = xbin(bright_bg, COLOR_MODE_ANSI_256);
  EXPECT_EQ(file.bytes[FLAGS_AT], 0x0B);
  EXPECT_EQ(file.bytes[CELLS_AT + 2 * 8 + 1], 0x90);
}

TEST(XbinWriter, RefusesSizesBeyondTheHeaderFields) {
  PreviewGrid grid;
  // 70000 does not fit the two header bytes that hold the width, so the grid is refused even with
  // no rows.
  grid.width = 70000;
  grid.height = 0;
  EXPECT_FALSE(xbin_file_bytes(grid, COLOR_MODE_ICE));
}

TEST(XbinWriter, WritesTheFileAndReportsItsKind) {
  testing::ScratchDir dir;
  const PreviewGrid grid = mock_preview(OUTPUT_PROFILES[PROFILE_XBIN]);
  const auto kind = write_xbin_file(grid, COLOR_MODE_ICE, dir / "mock.xb");
  ASSERT_TRUE(kind) << kind.error();
  EXPECT_EQ(kind.value(), XbinKind::Palette16);
  EXPECT_EQ(testing::read_file(dir / "mock.xb"), xbin(grid, COLOR_MODE_ICE).bytes);
  // The file cannot be created in an absent folder, and the error carries the system's message for
  // that failure.
  const auto failed = write_xbin_file(grid, COLOR_MODE_ICE, dir / "missing" / "mock.xb");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST(BinWriter, GlyphAndDosAttributePairsRowMajor) {
  const PreviewGrid grid = make_grid(2, 2, [](std::uint64_t x, std::uint64_t y) {
    constexpr std::uint8_t codes[] = {0, 0xB0, 'Z', 0xFF};
    constexpr std::uint8_t fgs[] = {7, 14, 15, 20};
    constexpr std::uint8_t bgs[] = {0, 1, 12, 18};
    const std::size_t i = y * 2 + x;
    return palette_cell(codes[i], fgs[i], bgs[i]);
  });
  // Code 0 becomes a space, and foreground 14 over background 1 packs to 0x1E. Indices 20 and 18
  // come out as their low four bits, 4 and 2, giving 0x24.
  EXPECT_EQ(bin_file_bytes(grid), (Bytes{0x20, 0x07, 0xB0, 0x1E, 'Z', 0xCF, 0xFF, 0x24}));
}

TEST(BinWriter, WritesTheFileAndStopsAtAWriteError) {
  testing::ScratchDir dir;
  const PreviewGrid grid = uniform_grid(80, 25, palette_cell('#', 2, 0));
  ASSERT_TRUE(write_bin_file(grid, dir / "out.bin"));
  EXPECT_EQ(testing::read_file(dir / "out.bin"), bin_file_bytes(grid));
  // Writes to /dev/full fail for lack of space, and that write error is returned instead of
  // success.
  const Status full = write_bin_file(grid, "/dev/full");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "No space left on device");
}

}  // namespace
}  // namespace quib
