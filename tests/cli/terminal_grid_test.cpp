// The --print drawing read back by a real terminal emulator (pyte): every glyph must come out as
// the character code page 437 gives its byte, every colour as the palette the mode names.

#include "quibcli/terminal_grid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quibcli/cp437_text.h"
#include "quibcore/util/utf8.h"
#include "quibcore/model/output_profile.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

using testing::palette_cell;

PreviewGrid grid_of(std::uint64_t width, std::uint64_t height, const std::vector<PreviewCell>& cells) {
  return testing::make_grid(width, height, [&](std::uint64_t x, std::uint64_t y) { return cells[y * width + x]; });
}

struct ShownCell {
  std::string code;  // CP437 code as Python's codec maps the character, or U+XXXX
  std::string fg;
  std::string bg;
  bool bold = false;
};

std::vector<std::vector<ShownCell>> show_in_terminal(const std::string& drawing, std::uint64_t columns,
                                                     std::uint64_t lines) {
  testing::ScratchDir dir;
  testing::write_file(dir / "drawing.txt", drawing);
  const int status =
      testing::run_program({"/usr/bin/python3", QUIB_SOURCE_DIR "/tests/cli/pyte_read_terminal.py",
                            (dir / "drawing.txt").string(), std::to_string(columns), std::to_string(lines)},
                           dir / "screen.txt");
  EXPECT_EQ(status, 0) << "pyte reader failed";
  std::vector<std::vector<ShownCell>> screen;
  std::ifstream in(dir / "screen.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<ShownCell> row;
    for (ShownCell cell; fields >> cell.code >> cell.fg >> cell.bg;) {
      int bold = 0;
      fields >> bold;
      cell.bold = bold == 1;
      row.push_back(cell);
    }
    screen.push_back(row);
  }
  return screen;
}

// Codes whose characters Python's cp437 codec maps on its own: box drawing, shades, accents.
PreviewGrid sample_grid() {
  return grid_of(4, 2,
                   {palette_cell(0xB0, 12, 1), palette_cell(0xDB, 15, 0), palette_cell(0x82, 7, 4),
                    palette_cell(0xC9, 2, 6), palette_cell('A', 9, 14), palette_cell(0xE1, 0, 7),
                    palette_cell(0xFE, 11, 8), palette_cell(0x00, 3, 5)});
}

TEST(TerminalGrid, TrueColorShowsTheVgaPaletteAndCp437Characters) {
  const PreviewGrid grid = sample_grid();
  const auto screen = show_in_terminal(terminal_grid_text(grid, COLOR_MODE_ICE, TerminalColors::TrueColor), 4, 3);
  ASSERT_GE(screen.size(), 2u);
  // The VGA palette's 8-bit values, as published for the text mode.
  const char* vga[16] = {"000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
                         "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"};
  for (std::uint64_t y = 0; y < 2; ++y) {
    ASSERT_EQ(screen[y].size(), 4u);
    for (std::uint64_t x = 0; x < 4; ++x) {
      const PreviewCell cell = *grid.cell(x, y);
      const ShownCell& shown = screen[y][x];
      EXPECT_EQ(shown.code, std::to_string(cell.code == 0 ? 0x20 : cell.code)) << x << "," << y;
      EXPECT_EQ(shown.fg, vga[cell.fg_index]) << x << "," << y;
      EXPECT_EQ(shown.bg, vga[cell.bg_index]) << x << "," << y;
    }
  }
}

TEST(TerminalGrid, SixteenColoursUseTheTerminalsNamedColours) {
  const PreviewGrid grid = sample_grid();
  const auto screen = show_in_terminal(terminal_grid_text(grid, COLOR_MODE_ICE, TerminalColors::Ansi16), 4, 3);
  ASSERT_GE(screen.size(), 2u);
  // VGA order (black, blue, green, cyan, red, magenta, brown, grey) under the terminal's names.
  const char* names[8] = {"black", "blue", "green", "cyan", "red", "magenta", "brown", "white"};
  for (std::uint64_t y = 0; y < 2; ++y) {
    for (std::uint64_t x = 0; x < 4; ++x) {
      const PreviewCell cell = *grid.cell(x, y);
      const ShownCell& shown = screen[y][x];
      EXPECT_EQ(shown.fg, names[cell.fg_index & 7]) << x << "," << y;
      EXPECT_EQ(shown.bg, names[cell.bg_index & 7]) << x << "," << y;
      // pyte marks the bright (aixterm) colours of either layer as bold.
      EXPECT_EQ(shown.bold, cell.fg_index >= 8 || cell.bg_index >= 8) << x << "," << y;
    }
  }
  // The bright background of an iCE cell is the aixterm background 100 + colour, not blink.
  const std::string drawing = terminal_grid_text(grid_of(1, 1, {palette_cell('x', 0, 14)}), COLOR_MODE_ICE,
                                                 TerminalColors::Ansi16);
  EXPECT_EQ(drawing, "\x1b[0;30;103mx\x1b[0m\n");
}

TEST(TerminalGrid, DosColoursShowTheTopBackgroundBitAsBlink) {
  const std::string drawing = terminal_grid_text(grid_of(1, 1, {palette_cell('x', 15, 12)}),
                                                 COLOR_MODE_DOS_BLINK, TerminalColors::Ansi16);
  EXPECT_EQ(drawing, "\x1b[0;97;41;5mx\x1b[0m\n");
}

TEST(TerminalGrid, TwoHundredFiftySixColoursUseTheirIndices) {
  const PreviewGrid grid = grid_of(3, 1, {palette_cell(0xB1, 196, 21), palette_cell(0xB2, 231, 16),
                                            palette_cell(0xDC, 244, 52)});
  for (const TerminalColors colors : {TerminalColors::Ansi16, TerminalColors::TrueColor}) {
    const auto screen = show_in_terminal(terminal_grid_text(grid, COLOR_MODE_ANSI_256, colors), 3, 2);
    ASSERT_GE(screen.size(), 1u);
    ASSERT_EQ(screen[0].size(), 3u);
    // xterm's 256-colour values of those indices.
    EXPECT_EQ(screen[0][0].fg, "ff0000");
    EXPECT_EQ(screen[0][0].bg, "0000ff");
    EXPECT_EQ(screen[0][1].fg, "ffffff");
    EXPECT_EQ(screen[0][1].bg, "000000");
    EXPECT_EQ(screen[0][2].fg, "808080");
    EXPECT_EQ(screen[0][2].bg, "5f0000");
    EXPECT_EQ(screen[0][2].code, std::to_string(0xDC));
  }
}

TEST(TerminalGrid, EveryRowEndsWithAResetAndALineFeedAndRunsShareASequence) {
  const PreviewGrid grid = grid_of(3, 2, {palette_cell('a', 7, 0), palette_cell('b', 7, 0), palette_cell('c', 1, 0),
                                            palette_cell('d', 1, 0), palette_cell('e', 1, 0), palette_cell('f', 1, 0)});
  EXPECT_EQ(terminal_grid_text(grid, COLOR_MODE_ICE, TerminalColors::Ansi16),
            "\x1b[0;37;40mab\x1b[0;34;40mc\x1b[0m\n"
            "\x1b[0;34;40mdef\x1b[0m\n");
}

TEST(TerminalGrid, ColortermNamesTheColourDepth) {
  EXPECT_EQ(terminal_colors_from_colorterm("truecolor"), TerminalColors::TrueColor);
  EXPECT_EQ(terminal_colors_from_colorterm("24bit"), TerminalColors::TrueColor);
  EXPECT_EQ(terminal_colors_from_colorterm(""), TerminalColors::Ansi16);
  EXPECT_EQ(terminal_colors_from_colorterm("yes"), TerminalColors::Ansi16);
}

// Code page 437 against Python's own cp437 codec for every byte it maps to a graphic character.
TEST(Cp437Text, PrintableBytesMatchPythonsCodec) {
  testing::ScratchDir dir;
  const int status = testing::run_program(
      {"/usr/bin/python3", "-c",
       "import sys\nfor b in list(range(0x20, 0x7f)) + list(range(0x80, 0x100)):\n"
       "    print(b, ord(bytes([b]).decode('cp437')))"},
      dir / "codec.txt");
  ASSERT_EQ(status, 0);
  std::ifstream in(dir / "codec.txt");
  int count = 0;
  for (unsigned byte = 0, code_point = 0; in >> byte >> code_point; ++count) {
    EXPECT_EQ(static_cast<unsigned>(cp437_to_unicode(static_cast<std::uint8_t>(byte))), code_point) << byte;
  }
  EXPECT_EQ(count, 95 + 128);
}

TEST(Cp437Text, ControlBytesShowTheirGraphicSymbols) {
  // The VGA ROM's pictures of the control range, as Unicode lists them for code page 437.
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(cp437_to_unicode(0x03), U'\u2665');
  EXPECT_EQ(cp437_to_unicode(0x0D), U'\u266A');
  EXPECT_EQ(cp437_to_unicode(0x10), U'\u25BA');
  EXPECT_EQ(cp437_to_unicode(0x1B), U'\u2190');
  EXPECT_EQ(cp437_to_unicode(0x1F), U'\u25BC');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
}

TEST(Cp437Text, Utf8TextBecomesCp437BytesOrNothing) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    std::string utf8;
    append_utf8(utf8, cp437_to_unicode(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(cp437_from_utf8(utf8), std::string(1, static_cast<char>(byte))) << byte;
  }
  EXPECT_EQ(cp437_from_utf8("Caf\xC3\xA9 \xE2\x96\x91"), std::string("Caf\x82 \xB0"));
  EXPECT_EQ(cp437_from_utf8(""), std::string());
  const std::vector<std::string> refused = {
      "\n",              // a control character, not its graphic symbol
      "\xE2\x82\xAC",    // the euro sign: not in code page 437
      "\xC3",            // cut off
      "\xC0\x80",        // overlong
      "\xED\xA0\x80",    // a surrogate
      "\xFF",            // never UTF-8
  };
  for (const std::string& text : refused) EXPECT_FALSE(cp437_from_utf8(text).has_value()) << text;
}

}  // namespace
}  // namespace quib
