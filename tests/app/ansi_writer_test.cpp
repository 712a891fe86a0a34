/*
 * Pins the exact bytes of the 16- and 256-colour ANSI writers. Every file opens and closes with an
 * SGR reset. A full sequence from reset is written only where a cell's colours differ from the
 * cell before it. Grids under 80 columns end each row with CR LF and restate the colours after it;
 * grids of 80 columns or more rely on the terminal's wrap and carry colours across rows. The
 * 16-colour writer refuses more than 80 columns without creating or changing the target file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::make_grid;
using testing::palette_cell;
using testing::uniform_grid;

// Starts and ends every expected stream, including the empty grid's, which is just two of these.
const std::string RESET = "\x1b[0m";

// Builds an expected stream from identical rows; a count of zero or less gives an empty string.
std::string repeat(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// On refusal this records a failure with the writer's error text and returns empty bytes, so the
// comparison that follows fails as well instead of reading a missing value.
Bytes ansi16(const PreviewGrid& grid) {
  auto bytes = ansi16_file_bytes(grid);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? bytes.value() : Bytes{};
}

// Each search resumes one byte after the start of the last match, so overlapping matches are
// counted too. Example: "\r\n" in "a\r\nb\r\n" counts 2.
std::size_t count_of(const Bytes& bytes, std::string_view needle) {
  std::size_t count = 0;
  for (auto it = bytes.begin();
       (it = std::search(it, bytes.end(), needle.begin(), needle.end())) != bytes.end(); ++it) {
    ++count;
  }
  return count;
}

// One cell per case: the SGR sequence states the whole attribute from a reset. Bold is the bright
// foreground bit, blink the bright background bit; VGA colour order maps to SGR order.
struct Sgr16Case {
  // The glyph code and palette indices of the single cell; expected is the whole file, both resets
  // included.
  std::uint8_t code, fg, bg;
  std::string expected;
};

class Ansi16SingleCell : public ::testing::TestWithParam<Sgr16Case> {};

TEST_P(Ansi16SingleCell, WritesResetSequenceGlyphLineEndReset) {
  const Sgr16Case& c = GetParam();
  EXPECT_EQ(ansi16(uniform_grid(1, 1, palette_cell(c.code, c.fg, c.bg))), bytes_of(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Attributes, Ansi16SingleCell,
                         ::testing::Values(
                             // Code 0 is written as a space; the whole file is 21 bytes.
                             Sgr16Case{0, 7, 0, RESET + "\x1b[0;37;40m \r\n" + RESET},
                             // Yellow (bright brown) on blue: attribute 0x1E.
                             Sgr16Case{'A', 14, 1, RESET + "\x1b[0;1;33;44mA\r\n" + RESET},
                             // Grey on bright red: attribute 0xC7, blink bit set.
                             Sgr16Case{0xDB, 7, 12, RESET + "\x1b[0;5;37;41m\xdb\r\n" + RESET},
                             // Bright white on bright white still gets its sequence at the start of the file.
                             Sgr16Case{0xB1, 15, 15, RESET + "\x1b[0;5;1;37;47m\xb1\r\n" + RESET},
                             // Cyan on magenta, brown on green: the swapped VGA/SGR colour orders.
                             Sgr16Case{'x', 3, 5, RESET + "\x1b[0;36;45mx\r\n" + RESET},
                             Sgr16Case{'y', 6, 2, RESET + "\x1b[0;33;42my\r\n" + RESET},
                             // Indices above 15 keep their low four bits: 20 -> 4 (red), 17 -> 1 (blue).
                             Sgr16Case{'z', 20, 17, RESET + "\x1b[0;31;44mz\r\n" + RESET}));

// Row 0 is a, b and c in index 2, so one sequence covers it. Row 1 switches to index 10 at x = 2,
// which is bright green: "1;32".
TEST(Ansi16Writer, NeighboursWithTheSameIndicesShareOneSequence) {
  const PreviewGrid grid = make_grid(3, 2, [](std::uint64_t x, std::uint64_t y) {
    if (y == 0) return palette_cell(static_cast<std::uint8_t>('a' + x), 2, 0);
    return palette_cell('#', x == 2 ? 10 : 2, 0);
  });
  // A line break forgets the attribute, so row 1 starts with a sequence again.
  EXPECT_EQ(ansi16(grid),
            bytes_of(RESET + "\x1b[0;32;40mabc\r\n" + "\x1b[0;32;40m##\x1b[0;1;32;40m#\r\n" + RESET));
}

// 240 dots are 80 columns times 3 rows, with no CR LF even after the last row. Index 15 on 15 sets
// both the bold and the blink bit.
TEST(Ansi16Writer, EightyColumnsWrapWithoutLineBreaksAndCarryTheAttribute) {
  const PreviewGrid grid = uniform_grid(80, 3, palette_cell('.', 15, 15));
  EXPECT_EQ(ansi16(grid), bytes_of(RESET + "\x1b[0;5;1;37;47m" + std::string(240, '.') + RESET));
}

// The 81 'o' are row 0's 80 cells plus row 1's first cell, all in index 1 (SGR 34). Index 4 from x
// = 1 on gives SGR 31 for the remaining 79.
TEST(Ansi16Writer, EightyColumnRowStartsWithASequenceOnlyWhenTheAttributeChanges) {
  // Row 1 repeats row 0's last attribute at its start, then changes.
  const PreviewGrid grid = make_grid(80, 2, [](std::uint64_t x, std::uint64_t y) {
    return palette_cell('o', (y == 1 && x > 0) ? 4 : 1, 0);
  });
  EXPECT_EQ(ansi16(grid), bytes_of(RESET + "\x1b[0;34;40m" + std::string(81, 'o') + "\x1b[0;31;40m" +
                                   std::string(79, 'o') + RESET));
}

// At 79 columns each row ends with CR LF, and the next row repeats the same sequence even though
// the colours did not change.
TEST(Ansi16Writer, SeventyNineColumnsEndEveryRowAndRestateTheAttribute) {
  const PreviewGrid grid = uniform_grid(79, 3, palette_cell('-', 7, 0));
  const std::string row = "\x1b[0;37;40m" + std::string(79, '-') + "\r\n";
  EXPECT_EQ(ansi16(grid), bytes_of(RESET + repeat(row, 3) + RESET));
}

// The refusal comes before any file is opened: the existing file keeps its bytes and the fresh
// path is never created.
TEST(Ansi16Writer, RefusesMoreThanEightyColumnsWithoutTouchingTheFile) {
  testing::ScratchDir dir;
  const auto existing = dir / "kept.ans";
  testing::write_file(existing, "old contents");
  const PreviewGrid grid = uniform_grid(81, 1, palette_cell('a', 7, 0));

  const auto bytes = ansi16_file_bytes(grid);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "ANSI save is intended for 80 columns or less");

  const Status kept = write_ansi16_file(grid, existing);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error(), "ANSI save is intended for 80 columns or less");
  EXPECT_EQ(testing::read_file(existing), bytes_of("old contents"));

  const auto fresh = dir / "fresh.ans";
  EXPECT_FALSE(write_ansi16_file(grid, fresh));
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// The file's bytes are compared against the in-memory writer's output for the same mock grid.
TEST(Ansi16Writer, WritesTheSameBytesToTheFile) {
  testing::ScratchDir dir;
  const PreviewGrid grid = mock_preview(OUTPUT_PROFILES[PROFILE_ICE_ANSI]);
  ASSERT_TRUE(write_ansi16_file(grid, dir / "mock.ans"));
  EXPECT_EQ(testing::read_file(dir / "mock.ans"), ansi16(grid));
}

// The 256-colour palette passed to palette_cell, so indices above 15 keep their own colours.
const Palette& p256 = ansi256_palette();

// Both indices are written as 38;5;n and 48;5;n, and code 0 becomes a space, as in the 16-colour
// writer.
TEST(Ansi256Writer, OneCellStatesBothIndicesInFull) {
  EXPECT_EQ(ansi256_file_bytes(uniform_grid(1, 1, palette_cell(0, 196, 21, p256))),
            bytes_of(RESET + "\x1b[0;38;5;196;48;5;21m \r\n" + RESET));
  EXPECT_EQ(ansi256_file_bytes(uniform_grid(1, 1, palette_cell('Q', 0, 255, p256))),
            bytes_of(RESET + "\x1b[0;38;5;0;48;5;255mQ\r\n" + RESET));
}

// Cells a and b share 100/16, c changes only the background, d only the foreground, so three
// sequences are written.
TEST(Ansi256Writer, ANewSequenceWhenEitherIndexChanges) {
  const PreviewGrid grid = make_grid(4, 1, [](std::uint64_t x, std::uint64_t) {
    constexpr std::uint8_t fgs[] = {100, 100, 100, 101};
    constexpr std::uint8_t bgs[] = {16, 16, 17, 17};
    return palette_cell(static_cast<std::uint8_t>('a' + x), fgs[x], bgs[x], p256);
  });
  EXPECT_EQ(ansi256_file_bytes(grid),
            bytes_of(RESET + "\x1b[0;38;5;100;48;5;16mab" + "\x1b[0;38;5;100;48;5;17mc" +
                     "\x1b[0;38;5;101;48;5;17md\r\n" + RESET));
}

TEST(Ansi256Writer, NarrowGridsRestateColoursAfterEveryLineBreak) {
  const PreviewGrid grid = uniform_grid(79, 2, palette_cell('+', 9, 232, p256));
  const std::string row = "\x1b[0;38;5;9;48;5;232m" + std::string(79, '+') + "\r\n";
  EXPECT_EQ(ansi256_file_bytes(grid), bytes_of(RESET + row + row + RESET));
}

// 80 columns and more rely on the terminal's wrap: no line breaks, colours carry over rows.
class Ansi256WideGrid : public ::testing::TestWithParam<std::uint64_t> {};

// For widths 80, 81 and 200, the stream is one sequence followed by width × 3 glyphs, with no CR
// LF anywhere.
TEST_P(Ansi256WideGrid, HasNoLineBreaksAndOneSequence) {
  const std::uint64_t width = GetParam();
  const PreviewGrid grid = uniform_grid(width, 3, palette_cell('=', 46, 52, p256));
  EXPECT_EQ(ansi256_file_bytes(grid),
            bytes_of(RESET + "\x1b[0;38;5;46;48;5;52m" + std::string(width * 3, '=') + RESET));
}

INSTANTIATE_TEST_SUITE_P(Widths, Ansi256WideGrid, ::testing::Values(80, 81, 200));

// Width 81 is refused by the 16-colour writer, while the 256-colour writer wraps it and writes
// exactly one colour sequence.
TEST(AnsiWriters, EightyOneColumnsAreRefusedBy16ColoursButNotBy256) {
  const PreviewGrid grid = uniform_grid(81, 2, palette_cell('a', 1, 2));
  EXPECT_FALSE(ansi16_file_bytes(grid));
  const Bytes wide = ansi256_file_bytes(grid);
  EXPECT_EQ(count_of(wide, "\r\n"), 0u);
  EXPECT_EQ(count_of(wide, "\x1b[0;38;5;"), 1u);
}

// A default-constructed grid has no cells, so no sequence and no line break are written.
TEST(AnsiWriters, EmptyGridIsJustTwoResets) {
  const PreviewGrid empty;
  EXPECT_EQ(ansi16(empty), bytes_of(RESET + RESET));
  EXPECT_EQ(ansi256_file_bytes(empty), bytes_of(RESET + RESET));
}

// The error text is the operating system's message: a missing parent folder fails on open, and so
// does a directory used as the file path.
TEST(AnsiWriters, ReportTheOperatingSystemErrorForAnUnwritablePath) {
  testing::ScratchDir dir;
  const PreviewGrid grid = uniform_grid(2, 2, palette_cell('a', 1, 2));
  const Status missing_folder = write_ansi256_file(grid, dir / "no-such-folder" / "x.ans");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory");
  const Status folder = write_ansi16_file(grid, dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory");
}

}  // namespace
}  // namespace quib
