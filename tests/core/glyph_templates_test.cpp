#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quibcore/fonts/cp437_font.h"
#include "quibcore/fonts/glyph_templates.h"
#include "quibcore/fonts/protected_font.h"

namespace quib {
namespace {

using Values = std::vector<float>;

template <std::size_t N>
Values values(const std::array<float, N>& a) {
  return Values(a.begin(), a.end());
}

struct Bank {
  std::string name;
  const GlyphTemplates& templates;
};

TEST(GlyphTemplates, SpaceIsEmptyAndFullBlockSolidOnEveryGridOfBothBanks) {
  for (const Bank& bank : {Bank{"cp437", cp437_glyph_templates()}, Bank{"mode4", xbin_custom_glyph_templates()}}) {
    SCOPED_TRACE(bank.name);
    EXPECT_EQ(values(bank.templates.quad[0x20]), Values(4, 0.0f));
    EXPECT_EQ(values(bank.templates.grid16[0x20]), Values(16, 0.0f));
    EXPECT_EQ(values(bank.templates.grid32[0x20]), Values(32, 0.0f));
    EXPECT_EQ(values(bank.templates.quad[0xDB]), Values(4, 1.0f));
    EXPECT_EQ(values(bank.templates.grid16[0xDB]), Values(16, 1.0f));
    EXPECT_EQ(values(bank.templates.grid32[0xDB]), Values(32, 1.0f));
  }
}

// Quadrant order: top-left, top-right, bottom-left, bottom-right; each quadrant is 4 x 8 pixels.
TEST(GlyphTemplates, Cp437QuadrantValues) {
  struct Case {
    std::uint8_t code;
    Values quad;
  };
  const std::vector<Case> cases = {
      {0xDC, {0.125f, 0.125f, 1.0f, 1.0f}},  // lower half starts on row 7
      {0xDF, {0.875f, 0.875f, 0.0f, 0.0f}},  // upper half ends on row 6
      {0xDD, {1.0f, 0.0f, 1.0f, 0.0f}},
      {0xDE, {0.0f, 1.0f, 0.0f, 1.0f}},
      {0xB0, {0.25f, 0.25f, 0.25f, 0.25f}},
      {0xB1, {0.5f, 0.5f, 0.5f, 0.5f}},
      {0xB2, {0.75f, 0.75f, 0.75f, 0.75f}},
      {0x16, {0.0f, 0.0f, 0.5f, 0.375f}},  // 0xFE on rows 8..11 leaves the last column dark
  };
  for (const Case& c : cases) {
    EXPECT_EQ(values(cp437_glyph_templates().quad[c.code]), c.quad) << "glyph 0x" << std::hex << int{c.code};
    EXPECT_EQ(glyph_template_values_for_font(c.code, 2, 2), c.quad) << "glyph 0x" << std::hex << int{c.code};
  }
}

TEST(GlyphTemplates, FinerGridsFollowTheShape) {
  // Top band of eight rows: the upper two of four sub-block rows, the upper four of eight.
  Values top16(16, 0.0f);
  std::fill(top16.begin(), top16.begin() + 8, 1.0f);
  Values top32(32, 0.0f);
  std::fill(top32.begin(), top32.begin() + 16, 1.0f);
  EXPECT_EQ(values(xbin_custom_glyph_templates().grid16[0x83]), top16);
  EXPECT_EQ(values(xbin_custom_glyph_templates().grid32[0x83]), top32);
  // The CP437 slot 0x83 holds a letter, not the band.
  EXPECT_NE(values(cp437_glyph_templates().grid16[0x83]), top16);

  // Dot: 0x18 on row 8 is two pixels in the middle sub-blocks of the row-8 block.
  Values dot32(32, 0.0f);
  dot32[4 * 4 + 1] = 0.25f;
  dot32[4 * 4 + 2] = 0.25f;
  EXPECT_EQ(values(cp437_glyph_templates().grid32[0xFA]), dot32);
}

TEST(GlyphTemplates, TablesMatchSingleGlyphComputation) {
  const FontBank& bank = xbin_custom_font_8x16();
  const GlyphTemplates& table = xbin_custom_glyph_templates();
  for (unsigned code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ((compute_glyph_template<2, 2>(bank, c)), table.quad[code]);
    EXPECT_EQ((compute_glyph_template<4, 4>(bank, c)), table.grid16[code]);
    EXPECT_EQ((compute_glyph_template<4, 8>(bank, c)), table.grid32[code]);
  }
}

TEST(GlyphTemplates, AnyGridSizeFromTheCp437Bank) {
  // One block: the glyph's overall coverage (0xDC lights 9 of 16 rows).
  EXPECT_EQ(glyph_template_values_for_font(0xDC, 1, 1), Values{0.5625f});
  // Eight rows of one column each: row-pairs of the medium shade are half lit.
  EXPECT_EQ(glyph_template_values_for_font(0xB1, 1, 8), Values(8, 0.5f));
  // 16 columns over 8 pixels: only even columns receive pixels, odd ones stay 0.
  const Values fine = glyph_template_values_for_font(0xDB, 16, 16);
  ASSERT_EQ(fine.size(), 256u);
  for (std::size_t i = 0; i < fine.size(); ++i) {
    EXPECT_EQ(fine[i], (i % 16) % 2 == 0 ? 1.0f : 0.0f) << "sub-block " << i;
  }
  EXPECT_TRUE(glyph_template_values_for_font(0xDB, 0, 4).empty());
}

TEST(GlyphTemplates, FromTablesPicksTheGridByRows) {
  const GlyphTemplates& t = xbin_custom_glyph_templates();
  EXPECT_EQ(glyph_template_values_from_templates(0xAA, 4, t.grid16, t.grid32), values(t.grid16[0xAA]));
  EXPECT_EQ(glyph_template_values_from_templates(0xAA, 8, t.grid16, t.grid32), values(t.grid32[0xAA]));
  for (std::size_t rows : {0u, 2u, 16u}) {
    EXPECT_TRUE(glyph_template_values_from_templates(0xAA, rows, t.grid16, t.grid32).empty()) << rows;
  }
}

TEST(GlyphTemplates, LoadedBankGetsItsOwnTables) {
  FontBank bank{};
  for (std::size_t y = 0; y < 16; ++y) bank[0x41 * 16 + y] = 0x0F;  // right half in slot 'A'
  const GlyphTemplates t = build_glyph_templates(bank);
  EXPECT_EQ(values(t.quad[0x41]), (Values{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(values(t.quad[0xDB]), Values(4, 0.0f));
}

}  // namespace
}  // namespace quib
