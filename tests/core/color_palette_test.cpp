/*
 * Checks the built-in palettes: sample slots of the 256-entry table in each of its regions,
 * agreement between each entry's packed rgba word, its separate channels and rgba_bytes in both
 * palettes, which profile numbers map to which palette, and palette_luma on valid, out-of-range
 * and empty input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quibcore/color/palette.h"

namespace quib {
namespace {

struct SlotCase {
  std::size_t slot;
  std::uint8_t r, g, b;
  bool bright;
};

TEST(Palette, Ansi256SlotsFollowTheXtermLayout) {
  const Palette& p = ansi256_palette();
  ASSERT_EQ(p.size(), 256u);
  const std::vector<SlotCase> cases = {
      {0, 0, 0, 0, false},        {6, 170, 85, 0, false},      {8, 85, 85, 85, true},
      {15, 255, 255, 255, true},  {16, 0, 0, 0, false},        {17, 0, 0, 95, false},
      {22, 0, 95, 0, false},      {52, 95, 0, 0, false},       {59, 95, 95, 95, false},
      {196, 255, 0, 0, false},    {231, 255, 255, 255, false}, {232, 8, 8, 8, false},
      {244, 128, 128, 128, false}, {255, 238, 238, 238, false},
  };
  for (const auto& c : cases) {
    const PaletteEntry& e = p[c.slot];
    EXPECT_EQ(e.index, c.slot);
    EXPECT_EQ(e.r, c.r) << "slot " << c.slot;
    EXPECT_EQ(e.g, c.g) << "slot " << c.slot;
    EXPECT_EQ(e.b, c.b) << "slot " << c.slot;
    EXPECT_EQ(e.bright, c.bright) << "slot " << c.slot;
  }
}

TEST(Palette, EveryEntryIsConsistent) {
  // Both palettes go through the same checks, so the bright flag is expected only on slots 8 to 15
  // even in the 256 table.
  for (const Palette* p : {&vga16_palette(), &ansi256_palette()}) {
    for (std::size_t i = 0; i < p->size(); ++i) {
      const PaletteEntry& e = (*p)[i];
      EXPECT_EQ(e.index, i);
      std::uint8_t bytes[4];
      // Copying the word byte by byte reads it in memory order; red must come first and alpha,
      // always 255, last.
      std::memcpy(bytes, &e.rgba, 4);
      EXPECT_EQ(bytes[0], e.r) << i;
      EXPECT_EQ(bytes[1], e.g) << i;
      EXPECT_EQ(bytes[2], e.b) << i;
      EXPECT_EQ(bytes[3], 255) << i;
      EXPECT_EQ(std::memcmp(bytes, rgba_bytes(e).data(), 4), 0) << i;
      EXPECT_EQ(e.bright, i >= 8 && i < 16) << i;
    }
  }
}

TEST(Palette, VgaTwinsAndProfileChoice) {
  const Palette& vga = vga16_palette();
  ASSERT_EQ(vga.size(), 16u);
  // With red in the low byte, 0x0055AA is r 170, g 85, b 0, the same as slot 6 of the 256 table.
  EXPECT_EQ(vga[6].rgba & 0xFFFFFFu, 0x0055AAu);  // brown, not dark yellow
  EXPECT_EQ(palette_for_profile(0), palette_for_profile(1));
  EXPECT_EQ(palette_for_profile(0), vga);
  // Modes 2, 3 and 255 all get the 256 table, whose first 16 slots must equal the VGA ones.
  for (std::uint8_t mode : {std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{255}}) {
    const Palette& p = palette_for_profile(mode);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_TRUE(std::equal(vga.begin(), vga.end(), p.begin()));
  }
}

TEST(Palette, LumaOfSlots) {
  const Palette& p = ansi256_palette();
  EXPECT_NEAR(palette_luma(p, 15), 255.0f, 1e-3f);
  EXPECT_EQ(palette_luma(p, 0), 0.0f);
  EXPECT_NEAR(palette_luma(p, 196), 0.299f * 255.0f, 1e-3f);
  // Slot 1 has only blue 170, so its luma is the blue weight 0.114 times 170.
  EXPECT_NEAR(palette_luma(p, 1), 0.114f * 170.0f, 1e-3f);
  // Indices past the end, up to UINT64_MAX, and an empty palette give 0 instead of reading out of
  // range.
  EXPECT_EQ(palette_luma(p, 256), 0.0f);
  EXPECT_EQ(palette_luma(vga16_palette(), 16), 0.0f);
  EXPECT_EQ(palette_luma(vga16_palette(), UINT64_MAX), 0.0f);
  EXPECT_EQ(palette_luma({}, 0), 0.0f);
}

}  // namespace
}  // namespace quib
