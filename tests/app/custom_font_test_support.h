#pragma once
// Helpers of the tests that follow a loaded Mode 4 font bank from its file to the saved XBIN and
// PNG: a bank unlike the built-in one in every row, the cells of a saved XBIN, and a grid drawn
// with a bank pixel by pixel, written here apart from the program's own raster.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "quibcore/fonts/font_bank.h"
#include "quibcore/fonts/protected_font.h"
#include "quibcore/util/rgba_image.h"
#include "tests/app/writer_test_support.h"

namespace quib::testing {

// The built-in Mode 4 bank with every bit flipped: no row of any glyph is the same.
inline FontBank inverted_builtin_bank() {
  FontBank bank = preview_font_bytes(true);
  for (std::uint8_t& row : bank) row = static_cast<std::uint8_t>(~row);
  return bank;
}

struct SavedXbin {
  FontBank font{};
  PreviewGrid grid;  // the cells, coloured with the VGA palette
};

// An uncompressed XBIN with a 16-colour palette and an 8x16 font, as the writer saves a Mode 4 grid.
inline std::optional<SavedXbin> read_saved_xbin(const Bytes& file) {
  constexpr std::size_t header = 11, palette = 48;
  if (file.size() < header + palette + FONT_BANK_BYTES || file[9] != 16 || (file[10] & 0x07) != 0x03) {
    ADD_FAILURE() << "not an uncompressed XBIN with palette and font";
    return std::nullopt;
  }
  SavedXbin saved;
  std::copy_n(file.begin() + header + palette, FONT_BANK_BYTES, saved.font.begin());
  const std::size_t width = file[5] | (file[6] << 8), height = file[7] | (file[8] << 8);
  const std::size_t cells = header + palette + FONT_BANK_BYTES;
  if (file.size() != cells + width * height * 2) {
    ADD_FAILURE() << "the XBIN holds " << file.size() - cells << " bytes of cells for " << width << "x" << height;
    return std::nullopt;
  }
  saved.grid = make_grid(width, height, [&](std::uint64_t x, std::uint64_t y) {
    const std::size_t at = cells + (y * width + x) * 2;
    return palette_cell(file[at], file[at + 1] & 0x0F, file[at + 1] >> 4);
  });
  return saved;
}

// Each cell an 8 x 16 block: its background, and its foreground where the glyph's bit is set
// (most significant bit leftmost).
inline RgbaImage draw_with_bank(const PreviewGrid& grid, const FontBank& bank) {
  RgbaImage image{static_cast<std::uint32_t>(grid.width * 8), static_cast<std::uint32_t>(grid.height * 16), {}};
  image.rgba.resize(image.byte_count());
  for (std::uint64_t cy = 0; cy < grid.height; ++cy)
    for (std::uint64_t cx = 0; cx < grid.width; ++cx) {
      const PreviewCell& cell = grid.cells[cy * grid.width + cx];
      for (std::size_t gy = 0; gy < 16; ++gy)
        for (std::size_t gx = 0; gx < 8; ++gx) {
          const bool lit = (bank[cell.code * 16u + gy] >> (7 - gx)) & 1;
          const CellRgba& c = lit ? cell.fg : cell.bg;
          const std::size_t at = ((cy * 16 + gy) * image.width + cx * 8 + gx) * 4;
          std::copy(c.begin(), c.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
  return image;
}

// A saved XBIN and PNG of the same grid: the XBIN embeds `bank` and the PNG is drawn with it.
inline void expect_saved_with_bank(const std::filesystem::path& xbin, const std::filesystem::path& png,
                                   const FontBank& bank) {
  const std::optional<SavedXbin> saved = read_saved_xbin(read_file(xbin));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->font == bank) << "the XBIN does not embed the loaded bank";
  const std::optional<RgbaImage> drawn = read_png_rgba(png);
  ASSERT_TRUE(drawn);
  const RgbaImage expected = draw_with_bank(saved->grid, bank);
  ASSERT_EQ(drawn->width, expected.width);
  ASSERT_EQ(drawn->height, expected.height);
  EXPECT_TRUE(drawn->rgba == expected.rgba) << "the PNG is not drawn with the loaded bank";
  // The two banks differ in every row, so a grid drawn with the built-in one would not pass.
  EXPECT_FALSE(draw_with_bank(saved->grid, preview_font_bytes(true)).rgba == expected.rgba);
}

}  // namespace quib::testing
