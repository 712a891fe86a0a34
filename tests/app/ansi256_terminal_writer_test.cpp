// A real terminal emulator (pyte) must read our 256-colour ANSI files back to the glyphs and colour
// indices of the grid, for narrow grids with line breaks and wide ones that rely on wrapping.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quibapp/export/ansi256_writer.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

using testing::make_grid;
using testing::palette_cell;

struct ReadCell {
  int code = -1, fg = -1, bg = -1;
};

// Screen cells as the emulator shows them, rows top to bottom.
std::vector<std::vector<ReadCell>> read_with_terminal(const PreviewGrid& grid) {
  testing::ScratchDir dir;
  testing::write_file(dir / "art.ans", ansi256_file_bytes(grid));
  // One spare line takes the line break after the last row without scrolling.
  const std::uint64_t lines = grid.height + 1;
  const int status =
      testing::run_program({"/usr/bin/python3", QUIB_SOURCE_DIR "/tests/app/pyte_read_ansi.py",
                            (dir / "art.ans").string(), std::to_string(grid.width), std::to_string(lines)},
                           dir / "screen.txt");
  EXPECT_EQ(status, 0) << "pyte reader failed";
  std::vector<std::vector<ReadCell>> screen;
  std::ifstream in(dir / "screen.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream numbers(line);
    std::vector<ReadCell> row;
    for (ReadCell cell; numbers >> cell.code >> cell.fg >> cell.bg;) row.push_back(cell);
    screen.push_back(row);
  }
  return screen;
}

void expect_screen_shows_grid(const PreviewGrid& grid) {
  const auto screen = read_with_terminal(grid);
  ASSERT_GE(screen.size(), grid.height);
  std::size_t wrong = 0;
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    ASSERT_EQ(screen[y].size(), grid.width) << "row " << y;
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      const PreviewCell cell = *grid.cell(x, y);
      const ReadCell& read = screen[y][x];
      const int code = cell.code == 0 ? 0x20 : cell.code;
      if (read.code != code || read.fg != cell.fg_index || read.bg != cell.bg_index) {
        if (wrong++ < 5) {
          ADD_FAILURE() << "cell (" << x << ", " << y << "): wrote " << code << " " << int{cell.fg_index}
                        << " " << int{cell.bg_index} << ", terminal shows " << read.code << " " << read.fg
                        << " " << read.bg;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  for (std::size_t y = grid.height; y < screen.size(); ++y) {
    for (const ReadCell& read : screen[y]) EXPECT_EQ(read.code, 0x20) << "text below the grid in row " << y;
  }
}

// Indices whose colour the emulator also knows under a lower index (black 16 = 0, pure red 196 = 9
// and so on in its table) cannot be told apart by reading colours back; every other index is used.
bool ambiguous_in_terminal_table(int index) {
  return index == 16 || index == 46 || index == 51 || index == 196 || index == 201 || index == 226 ||
         index == 231;
}

std::vector<std::uint8_t> distinguishable_indices() {
  std::vector<std::uint8_t> indices;
  for (int i = 0; i < 256; ++i) {
    if (!ambiguous_in_terminal_table(i)) indices.push_back(static_cast<std::uint8_t>(i));
  }
  return indices;
}

// Printable CP437 codes: the C0 controls and DEL would act on the terminal instead of showing.
std::uint8_t printable_code(std::uint64_t n) {
  const std::uint64_t k = n % (0x5F + 0x80);
  return static_cast<std::uint8_t>(k < 0x5F ? 0x20 + k : 0x80 + (k - 0x5F));
}

class Ansi256InTerminal : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(Ansi256InTerminal, ReadsBackEveryGlyphAndIndex) {
  const std::uint64_t width = GetParam();
  const auto indices = distinguishable_indices();
  const PreviewGrid grid = make_grid(width, 14, [&](std::uint64_t x, std::uint64_t y) {
    const std::uint64_t n = y * width + x;
    // Runs of two cells share colours, so some neighbours carry no sequence of their own.
    return palette_cell(printable_code(n * 5 + y), indices[(n / 2) % indices.size()],
                        indices[(n / 2 * 7 + 3) % indices.size()], ansi256_palette());
  });
  expect_screen_shows_grid(grid);
}

// Below 80 columns rows end with CR LF; from 80 on the terminal wraps and colours carry over.
INSTANTIATE_TEST_SUITE_P(Widths, Ansi256InTerminal, ::testing::Values(1, 37, 79, 80, 81, 120));

TEST(Ansi256InTerminal, ReadsBackTheMockPreview) {
  expect_screen_shows_grid(mock_preview(OUTPUT_PROFILES[PROFILE_ANSI_256]));
}

}  // namespace
}  // namespace quib
