/*
 * Tests how output formats map to file names and profiles, and the export path that checks a grid
 * against a format and then builds its file bytes and saved message. Every test feeds a small
 * deterministic grid from small_grid. check_output_format returns the refusal message a save menu
 * would show. output_file_for_grid must return exactly the bytes of the format's own writer, so
 * the tests compare it with ansi16_file_bytes, ansi256_file_bytes, bin_file_bytes, xbin_file_bytes
 * and encode_png called directly. The last test covers the width limit of the 16-colour ANSI
 * writer.
 */
#include "quibapp/export/output_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "quibcore/color/palette.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"
#include "quibapp/export/xbin_writer.h"

namespace quib {
namespace {

// Fills width*height cells in row order. Codes cycle 0xB0, 0xB1, 0xB2, the foreground steps by 5
// modulo the palette size, and the background steps by 3 modulo 8. For i = 4 with the VGA palette
// that gives code 0xB1, fg 20 % 16 = 4 and bg 12 % 8 = 4.
PreviewGrid small_grid(std::uint64_t width, std::uint64_t height, const Palette& palette = vga16_palette()) {
  PreviewGrid grid;
  grid.width = width;
  grid.height = height;
  for (std::uint64_t i = 0; i < width * height; ++i) {
    PreviewCell cell;
    cell.code = static_cast<std::uint8_t>(0xB0 + i % 3);
    cell.fg_index = static_cast<std::uint8_t>((i * 5) % palette.size());
    // Backgrounds stay in 0..7 whatever palette is given, while foregrounds range over the whole
    // palette.
    cell.bg_index = static_cast<std::uint8_t>((i * 3) % 8);
    // Called after both indices are set, so the colours it fills in come from this cell's indices
    // and the given palette.
    sync_preview_cell_colors(cell, palette);
    grid.cells.push_back(cell);
  }
  return grid;
}

TEST(OutputFormat, NamesAndExtensions) {
  struct Case {
    const char* file;
    std::optional<OutputFormat> format;
  };
  const std::vector<Case> cases = {
      {"a.ans", OutputFormat::Ansi},  {"a.ANS", OutputFormat::Ansi}, {"a.xb", OutputFormat::Xbin},
      {"a.XBin", OutputFormat::Xbin}, {"a.bin", OutputFormat::Bin},  {"dir.v2/a.png", OutputFormat::Png},
      {"a.txt", std::nullopt},        {"a", std::nullopt},           {"a.", std::nullopt},
      {".ans", std::nullopt},
  };
  // Matching ignores case ("a.ANS", "a.XBin"). It reads the extension of the file name, not a dot
  // in a folder ("dir.v2/a.png"). It refuses a name with no extension, an empty one, or only a
  // leading dot.
  for (const Case& c : cases) EXPECT_EQ(output_format_from_extension(c.file), c.format) << c.file;
  EXPECT_EQ(output_format_from_name("xbin"), std::nullopt) << "--format takes the short names only";

  const std::vector<std::pair<std::size_t, OutputFormat>> defaults = {
      {PROFILE_DOS_ANSI, OutputFormat::Ansi}, {PROFILE_ICE_ANSI, OutputFormat::Ansi},
      {PROFILE_ANSI_256, OutputFormat::Ansi}, {PROFILE_BIN, OutputFormat::Bin},
      {PROFILE_XBIN, OutputFormat::Xbin},     {PROFILE_AVATAR, OutputFormat::Ansi},
  };
  // Each profile's default format. Every ANSI-family profile, including 256-colour and Avatar,
  // saves as ANSI.
  for (const auto& [index, format] : defaults) EXPECT_EQ(default_output_format(index), format) << index;
}

TEST(OutputFormat, TheSaveMenusChecksInItsOrder) {
  PreviewGrid mode4 = small_grid(4, 2);
  mode4.mode4 = true;
  const PreviewGrid plain = small_grid(4, 2);
  const PreviewGrid empty;
  struct Case {
    OutputFormat format;
    const PreviewGrid* grid;
    std::uint8_t color_mode;
    const char* message;  // empty: allowed
  };
  // The empty grid is refused even for PNG. The mode-4 BIN case under ANSI-256 colour gets the
  // font message, not the 16-colour one, which fixes that the font check runs before the colour
  // check.
  const std::vector<Case> cases = {
      {OutputFormat::Png, &empty, COLOR_MODE_ICE, "No ANSI data to save yet."},
      {OutputFormat::Ansi, &mode4, COLOR_MODE_ICE,
       "Mode 4 uses a custom XBIN font. Save XBIN or PNG instead of ANSI."},
      {OutputFormat::Bin, &mode4, COLOR_MODE_ANSI_256,
       "Mode 4 uses a custom XBIN font. BIN cannot store that font data."},
      {OutputFormat::Bin, &plain, COLOR_MODE_ANSI_256,
       "BIN export only supports 16-color output. Use Save ANSI-256 or Save XBIN."},
      {OutputFormat::Xbin, &mode4, COLOR_MODE_ICE, ""},
      {OutputFormat::Png, &mode4, COLOR_MODE_ICE, ""},
      {OutputFormat::Ansi, &plain, COLOR_MODE_ANSI_256, ""},
      {OutputFormat::Bin, &plain, COLOR_MODE_DOS_BLINK, ""},
  };
  for (const Case& c : cases) {
    const Status status = check_output_format(c.format, *c.grid, c.color_mode);
    // An empty message marks an allowed case. The error text is streamed only when such a case
    // unexpectedly fails.
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(status.has_value()) << status.error();
    } else {
      ASSERT_FALSE(status.has_value()) << c.message;
      EXPECT_EQ(status.error(), c.message);
    }
  }
}

TEST(OutputFormat, BytesAreTheWritersAndMessagesTheSaveMenus) {
  const PreviewGrid grid = small_grid(6, 3);
  const PreviewGrid grid256 = small_grid(6, 3, ansi256_palette());
  PreviewGrid mode4 = small_grid(6, 3);
  mode4.mode4 = true;
  const std::filesystem::path path = "out/file";
  struct Case {
    OutputFormat format;
    const PreviewGrid* grid;
    std::uint8_t color_mode;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // Each expected byte vector comes straight from that format's writer on the same grid, so
  // output_file_for_grid must add nothing. It picks the writer by colour mode: ICE and DOS blink
  // both give the 16-colour ANSI bytes, and ANSI-256 gives the 256-colour writer's bytes. The
  // saved message names any palette reduction or custom font.
  const std::vector<Case> cases = {
      {OutputFormat::Ansi, &grid, COLOR_MODE_ICE, ansi16_file_bytes(grid).value(), "Saved ANSI: out/file"},
      {OutputFormat::Ansi, &grid, COLOR_MODE_DOS_BLINK, ansi16_file_bytes(grid).value(),
       "Saved ANSI: out/file"},
      {OutputFormat::Ansi, &grid256, COLOR_MODE_ANSI_256, ansi256_file_bytes(grid256),
       "Saved ANSI-256: out/file"},
      {OutputFormat::Bin, &grid, COLOR_MODE_ICE, bin_file_bytes(grid), "Saved BIN: out/file"},
      {OutputFormat::Xbin, &grid, COLOR_MODE_ICE, xbin_file_bytes(grid, COLOR_MODE_ICE).value().bytes,
       "Saved XBIN: out/file"},
      {OutputFormat::Xbin, &grid256, COLOR_MODE_ANSI_256,
       xbin_file_bytes(grid256, COLOR_MODE_ANSI_256).value().bytes,
       "Saved XBIN: out/file (ANSI-256 reduced to a custom 16-color palette)"},
      {OutputFormat::Xbin, &mode4, COLOR_MODE_ICE, xbin_file_bytes(mode4, COLOR_MODE_ICE).value().bytes,
       "Saved XBIN with custom font: out/file"},
      {OutputFormat::Png, &grid, COLOR_MODE_ICE, encode_png(preview_to_color_image(grid)).value(),
       "Saved PNG: out/file"},
  };
  for (const Case& c : cases) {
    const auto file = output_file_for_grid(c.format, *c.grid, c.color_mode, path);
    // Stops at the first case that cannot be built, since value() is read on the next lines.
    ASSERT_TRUE(file.has_value()) << c.message << ": " << file.error();
    EXPECT_EQ(file.value().saved_message, c.message);
    EXPECT_EQ(file.value().bytes, c.bytes) << c.message;
  }
}

TEST(OutputFormat, SixteenColourAnsiRefusesWideGrids) {
  // 81 columns is one more than the 16-colour ANSI writer accepts. The same width with the
  // 256-colour palette and mode must still save.
  const auto file = output_file_for_grid(OutputFormat::Ansi, small_grid(81, 1), COLOR_MODE_ICE, "wide.ans");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "Failed to save ANSI: ANSI save is intended for 80 columns or less");
  EXPECT_TRUE(output_file_for_grid(OutputFormat::Ansi, small_grid(81, 1, ansi256_palette()),
                                   COLOR_MODE_ANSI_256, "wide.ans")
                  .has_value())
      << "the 256-colour writer takes any width";
}

}  // namespace
}  // namespace quib
