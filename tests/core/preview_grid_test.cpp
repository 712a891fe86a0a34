/*
 * Tests the preview grid, a row-major cell array with a width and height. A lookup must miss
 * outside the size, past the stored cells, or when the size product overflows. A copy duplicates
 * the cells but shares the custom font. Colours sync from palette indices. The fixed 40 by 16 mock
 * preview's cells follow an eight-character pattern with overlay text and per-profile colours.
 */
#include "quibcore/model/preview_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quib {
namespace {

// Fills a width × height grid in row-major order, setting each cell's code to its index truncated
// to a byte, so a hit at (x, y) can be checked against y × width + x.
PreviewGrid grid_of(std::uint64_t width, std::uint64_t height) {
  PreviewGrid grid;
  grid.width = width;
  grid.height = height;
  grid.cells.resize(width * height);
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    grid.cells[i].code = static_cast<std::uint8_t>(i);
  }
  return grid;
}

struct CellLookup {
  std::int64_t x;
  std::int64_t y;
  std::optional<std::uint8_t> code;  // nothing when the lookup must miss
};

TEST(PreviewGridTest, CellLookupStaysInsideTheGrid) {
  const PreviewGrid grid = grid_of(5, 3);
  // In the 5 × 3 grid, (4, 2) sits at 2 × 5 + 4 = 14; any x of 5 or more, y of 3 or more, or
  // negative coordinate must miss.
  const CellLookup cases[] = {
      {0, 0, 0},           {4, 0, 4},           {0, 1, 5},           {4, 2, 14},
      {5, 0, std::nullopt}, {0, 3, std::nullopt}, {5, 3, std::nullopt}, {-1, 0, std::nullopt},
      {0, -1, std::nullopt}, {-1, -1, std::nullopt},
  };
  for (const CellLookup& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    const auto cell = grid_cell(grid, c.x, c.y);
    ASSERT_EQ(cell.has_value(), c.code.has_value());
    if (cell) {
      EXPECT_EQ(cell->code, *c.code);
    }
  }
}

TEST(PreviewGridTest, CellMissesWhenFewerCellsAreStoredThanTheSizeClaims) {
  PreviewGrid grid = grid_of(4, 4);
  grid.cells.resize(10);
  EXPECT_TRUE(grid.cell(1, 2).has_value());   // index 9
  EXPECT_FALSE(grid.cell(2, 2).has_value());  // index 10
  EXPECT_FALSE(grid.cell(3, 3).has_value());

  // A size whose cell count does not fit in 64 bits must not wrap around to a stored cell.
  PreviewGrid huge = grid_of(2, 2);
  // 2^33 × 2^33 = 2^66 cells, far beyond 64 bits, while only four cells are stored.
  huge.width = std::uint64_t{1} << 33;
  huge.height = std::uint64_t{1} << 33;
  EXPECT_TRUE(huge.cell(3, 0).has_value());
  EXPECT_FALSE(huge.cell(0, std::uint64_t{1} << 31).has_value());  // y * width wraps to 0
}

TEST(PreviewGridTest, CopyDuplicatesCellsAndSharesTheFont) {
  PreviewGrid grid = grid_of(2, 2);
  grid.custom_font = std::make_shared<const FontBank>();
  grid.mode4 = true;

  // A use count of two shows the copy holds the same font object; the later write to the copy's
  // first code must leave the original's at 0, so the cells were duplicated.
  PreviewGrid copy = grid;
  EXPECT_EQ(copy.custom_font.get(), grid.custom_font.get());
  EXPECT_EQ(grid.custom_font.use_count(), 2);
  EXPECT_TRUE(copy.mode4);

  copy.cells[0].code = 200;
  EXPECT_EQ(grid.cells[0].code, 0);
}

struct SyncCase {
  std::uint8_t fg_index;
  std::uint8_t bg_index;
  CellRgba fg;
  CellRgba bg;
};

TEST(PreviewGridTest, SyncColoursTakesPaletteColoursOfIndicesInsideThePalette) {
  const CellRgba stale{1, 2, 3, 4};
  // Each cell starts with a stale colour, so an out-of-range index shows up as an unchanged value;
  // fg and bg are judged independently against the 16-entry table.
  const SyncCase cases[] = {
      {4, 1, {170, 0, 0, 255}, {0, 0, 170, 255}},
      {15, 0, {255, 255, 255, 255}, {0, 0, 0, 255}},
      {20, 9, stale, {85, 85, 255, 255}},  // fg outside 16 entries stays, bg still updates
      {3, 16, {0, 170, 170, 255}, stale},
      {255, 255, stale, stale},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.fg_index) << "/" << int(c.bg_index));
    PreviewCell cell;
    cell.fg = stale;
    cell.bg = stale;
    cell.fg_index = c.fg_index;
    cell.bg_index = c.bg_index;
    sync_preview_cell_colors(cell, vga16_palette());
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
  }
}

TEST(PreviewGridTest, SyncColoursReachesEveryIndexOfThe256Palette) {
  PreviewCell cell;
  cell.fg_index = 255;
  cell.bg_index = 196;
  sync_preview_cell_colors(cell, ansi256_palette());
  EXPECT_EQ(cell.fg, (CellRgba{238, 238, 238, 255}));  // last step of the grey ramp
  EXPECT_EQ(cell.bg, (CellRgba{255, 0, 0, 255}));      // cube red
}

// Reads count codes from one row as characters; callers keep the span inside the grid, since each
// lookup result is dereferenced directly.
std::string row_text(const PreviewGrid& grid, std::uint64_t row, std::uint64_t first, std::uint64_t count) {
  std::string text;
  for (std::uint64_t x = first; x < first + count; ++x) {
    text.push_back(static_cast<char>(grid.cell(x, row)->code));
  }
  return text;
}

TEST(MockPreviewTest, HasTheFixedShape) {
  // Every profile must give the same 40 × 16 grid with no custom font.
  for (const OutputProfile& profile : OUTPUT_PROFILES) {
    SCOPED_TRACE(profile.key);
    const PreviewGrid grid = mock_preview(profile);
    EXPECT_EQ(grid.width, 40u);
    EXPECT_EQ(grid.height, 16u);
    EXPECT_EQ(grid.cells.size(), 640u);
    EXPECT_FALSE(grid.mode4);
    EXPECT_EQ(grid.custom_font, nullptr);
  }
}

struct MockCellCase {
  std::size_t profile;
  std::uint64_t x;
  std::uint64_t y;
  char code;
  CellRgba fg;
  CellRgba bg;
};

TEST(MockPreviewTest, CellsFollowThePatternAndPalette) {
  // At (0, 0) both profiles use fg index 0 and bg index 3, which the ANSI 256 profile maps to
  // other colours than the VGA ones; at (4, 2), the first title character, the pattern colours are
  // fg (0 + 0) mod 8 = 0 and bg (0 + 3 + 0) mod 8 = 3.
  const MockCellCase cases[] = {
      {PROFILE_ANSI_256, 0, 0, '#', {22, 28, 46, 255}, {255, 176, 32, 255}},
      {PROFILE_DOS_ANSI, 0, 0, '#', {0, 0, 0, 255}, {0, 170, 170, 255}},
      // (x + 2r) mod 8 = 7 -> ' '; r div 3 = 0, x div 5 = 1 -> fg 1, bg 4.
      {PROFILE_ICE_ANSI, 7, 0, ' ', {0, 0, 170, 255}, {170, 0, 0, 255}},
      // Row 15, column 39: pattern (39 + 30) mod 8 = 5 -> ':'; fg (5 + 7) mod 8 = 4, bg (5 + 3 + 7) mod 8 = 7.
      {PROFILE_ICE_ANSI, 39, 15, ':', {170, 0, 0, 255}, {170, 170, 170, 255}},
      {PROFILE_ANSI_256, 39, 15, ':', {255, 94, 91, 255}, {255, 255, 255, 255}},
      // Overlay text keeps the pattern colours.
      {PROFILE_XBIN, 4, 2, 'Q', {0, 0, 0, 255}, {0, 170, 170, 255}},
  };
  for (const MockCellCase& c : cases) {
    SCOPED_TRACE(testing::Message() << OUTPUT_PROFILES[c.profile].key << " (" << c.x << ", " << c.y << ")");
    const auto cell = mock_preview(OUTPUT_PROFILES[c.profile]).cell(c.x, c.y);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->code, static_cast<std::uint8_t>(c.code));
    EXPECT_EQ(cell->fg, c.fg);
    EXPECT_EQ(cell->bg, c.bg);
  }
}

// Row r of the pattern "#@%*+:. " starts at index (2r) mod 8, so row 1 opens with '%'. The spans
// place the title at column 4 of row 2, the subtitle at column 5 of row 6, and the label at column
// 7 of row 10 in a 19-wide padded field. After the title, row 2, column 20 is pattern index (20 +
// 4) mod 8 = 0, '#'.
TEST(MockPreviewTest, OverlaysTheTitleRowsAndTheProfileLabel) {
  // One pattern character on each side of every overlay span.
  const PreviewGrid ice = mock_preview(OUTPUT_PROFILES[PROFILE_ICE_ANSI]);
  EXPECT_EQ(row_text(ice, 2, 3, 18), " QUIBSOLVANTA    #");
  EXPECT_EQ(row_text(ice, 6, 4, 27), "#BBS READY TARGET PREVIEW %");
  EXPECT_EQ(row_text(ice, 10, 6, 21), "%iCE ANSI           .");
  EXPECT_EQ(row_text(ice, 0, 0, 10), "#@%*+:. #@");
  EXPECT_EQ(row_text(ice, 1, 0, 10), "%*+:. #@%*");
}

TEST(MockPreviewTest, CutsALongLabelAfterNineteenCharacters) {
  OutputProfile profile = OUTPUT_PROFILES[PROFILE_DOS_ANSI];
  profile.label = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // "ABCDEFGHIJKLMNOPQRS" is 19 characters, so T onward is dropped and column 26 shows the
  // pattern's '.' again.
  EXPECT_EQ(row_text(mock_preview(profile), 10, 6, 21), "%ABCDEFGHIJKLMNOPQRS.");
}

}  // namespace
}  // namespace quib
