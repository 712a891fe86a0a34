/*
 * Tests the mode-4 glyph matcher at three levels. It checks single scores from
 * xbin_font_match_score against hand-worked values and the per-bank penalties from
 * mode4_glyph_penalty. It checks how Mode4Tables picks candidates and templates for the built-in
 * bank versus a loaded bank. It checks which code and colour order match_mode4_glyph returns. A
 * local reference, one_by_one, scores every candidate in table order with the plain pattern and
 * with its inverse, and randomised patterns over three banks must give exactly its result.
 * test_bank and builtin_tables provide the two kinds of tables the cases run against.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "quibcore/convert/mode4_glyph_match.h"
#include "quibcore/convert/mode4_match_score.h"
#include "quibcore/convert/mode4_tables.h"
#include "quibcore/fonts/candidate_codes.h"
#include "quibcore/fonts/cp437_font.h"
#include "quibcore/fonts/glyph_templates.h"

namespace quib {
namespace {

// `ones` foreground samples then `zeros` background ones, or the other way round.
std::vector<float> pattern_of(std::size_t ones, std::size_t zeros, bool ones_first = true) {
  // Each insert adds one run of equal values, so pattern_of(8, 8, false) is eight 0s then eight
  // 1s: the lower two rows of a 4x4 sampling.
  std::vector<float> p;
  p.insert(p.end(), ones_first ? ones : zeros, ones_first ? 1.0f : 0.0f);
  p.insert(p.end(), ones_first ? zeros : ones, ones_first ? 0.0f : 1.0f);
  return p;
}

// Glyph rows are one byte each at code * FONT_GLYPH_HEIGHT + y. Rows in [row_from, row_to) get
// `bits` and every other row of the glyph is cleared, so set_glyph(bank, 0xC4, 0, 8) leaves the
// rows from 8 on empty.
void set_glyph(FontBank& bank, std::uint8_t code, std::uint8_t row_from, std::uint8_t row_to,
               std::uint8_t bits = 0xFF) {
  for (std::size_t y = 0; y < FONT_GLYPH_HEIGHT; ++y) {
    bank[code * FONT_GLYPH_HEIGHT + y] = y >= row_from && y < row_to ? bits : 0x00;
  }
}

// A CP437 bank with a top band of eight rows in 0xC4 and 0xC8 and a solid 0xA0.
SharedFontBank test_bank() {
  // Starts from a copy of the CP437 bitmaps. 0xC4 and 0xC8 end up identical, so the matcher's tie
  // rule decides between them, and 0xA0 gets the same template as the built-in 0xDB (checked in
  // CandidatesFollowTheBank).
  auto bank = std::make_shared<FontBank>(cp437_font_8x16());
  set_glyph(*bank, 0xC4, 0, 8);
  set_glyph(*bank, 0xC8, 0, 8);
  set_glyph(*bank, 0xA0, 0, 16);
  return bank;
}

const Mode4Tables& builtin_tables() {
  // A null bank gives the built-in tables: loaded_bank is false, the candidates are BUILTIN_CODES
  // and the templates are xbin_custom_glyph_templates. The function-local static is built on the
  // first call and shared by every test after it.
  static const Mode4Tables tables(nullptr);
  return tables;
}

struct ScoreCase {
  std::uint8_t code;
  std::vector<float> pattern;
  float expected;
};

TEST(XbinFontMatchScoreTest, BuiltInBankReferenceScores) {
  const GlyphTemplates& t = xbin_custom_glyph_templates();
  const std::vector<float> ones(16, 1.0f);
  const std::vector<float> zeros(16, 0.0f);
  const std::vector<float> top_half = pattern_of(8, 8);
  // Worked by hand from the glyph bitmaps: 0xDF covers rows 0-6, so its 4x4 template is four 1s,
  // four 0.75s and eight 0s; 0xFA lights one pixel in each of two sub-blocks of eight pixels.
  const ScoreCase cases[] = {
      {0xDB, ones, 0.0f},          {0xA1, ones, 0.025f},
      {0x83, top_half, 0.025f},    {0xDF, top_half, 0.72f * 0.0625f + 1.55f * 1.0f / 16.0f},
      {0x20, zeros, 0.0f},         {0xFA, zeros, 0.72f * 0.015625f + 1.55f * 0.25f / 16.0f},
      {0x20, ones, 0.72f + 1.55f},
  };
  // The expected values read as 0.72 * |coverage - template mean| + 1.55 * (sum of |sample -
  // template|) / 16, plus the penalty. For 0xDF the template mean is 7/16, which gives 0.72 * |0.5
  // - 0.4375| and 1.55 * (4 * 0.25) / 16.
  for (const ScoreCase& c : cases) {
    float coverage = 0.0f;
    for (float p : c.pattern) {
      coverage += p;
    }
    // Coverage is the plain mean of the samples, the same value one_by_one passes in.
    coverage /= static_cast<float>(c.pattern.size());
    EXPECT_NEAR(xbin_font_match_score(c.code, c.pattern, 4, t.grid16, t.grid32, coverage, false), c.expected,
                1e-6f)
        << std::hex << int(c.code);
  }
  // The same two scores as literals: 0.045 + 0.096875 = 0.141875 and 0.01125 + 0.02421875 =
  // 0.03546875.
  EXPECT_NEAR(xbin_font_match_score(0xDF, top_half, 4, t.grid16, t.grid32, 0.5f, false), 0.141875f, 1e-6f);
  EXPECT_NEAR(xbin_font_match_score(0xFA, zeros, 4, t.grid16, t.grid32, 0.0f, false), 0.03546875f, 1e-6f);
}

TEST(XbinFontMatchScoreTest, PenaltiesByBank) {
  // Without a loaded bank only 0x80..0xAF cost 0.025, and the boundary codes 0x7F, 0xAF and 0xB0
  // pin that range down. With a loaded bank 0x20 is free and each high code tested costs 0.015.
  EXPECT_EQ(mode4_glyph_penalty(0x7F, false), 0.0f);
  EXPECT_EQ(mode4_glyph_penalty(0x80, false), 0.025f);
  EXPECT_EQ(mode4_glyph_penalty(0xAF, false), 0.025f);
  EXPECT_EQ(mode4_glyph_penalty(0xB0, false), 0.0f);
  EXPECT_EQ(mode4_glyph_penalty(0xDB, false), 0.0f);
  EXPECT_EQ(mode4_glyph_penalty(0x20, true), 0.0f);
  EXPECT_EQ(mode4_glyph_penalty(0x80, true), 0.015f);
  EXPECT_EQ(mode4_glyph_penalty(0xDB, true), 0.015f);
  EXPECT_EQ(mode4_glyph_penalty(0xFF, true), 0.015f);
}

TEST(XbinFontMatchScoreTest, RowsOtherThanFourOrEightHaveNoTemplate) {
  const GlyphTemplates& t = xbin_custom_glyph_templates();
  const std::vector<float> ones(16, 1.0f);
  // No template: mean 0 and no shape term, only the coverage term and the penalty remain.
  EXPECT_FLOAT_EQ(xbin_font_match_score(0x83, ones, 5, t.grid16, t.grid32, 1.0f, false), 0.72f + 0.025f);
}

TEST(Mode4TablesTest, CandidatesFollowTheBank) {
  EXPECT_FALSE(builtin_tables().loaded_bank());
  EXPECT_TRUE(std::ranges::equal(builtin_tables().candidates(), BUILTIN_CODES));
  EXPECT_EQ(&builtin_tables().templates(), &xbin_custom_glyph_templates());

  const Mode4Tables loaded(test_bank());
  EXPECT_TRUE(loaded.loaded_bank());
  const auto codes = loaded.candidates();
  // 130 is the 128 codes 0x80..0xFF plus 0x16 and 0x20; the loop below checks every code against
  // that rule.
  ASSERT_EQ(codes.size(), 130u);
  for (unsigned code = 0; code < 256; ++code) {
    const bool listed = std::ranges::find(codes, code) != codes.end();
    EXPECT_EQ(listed, code >= 0x80 || code == 0x16 || code == 0x20) << code;
  }
  // Fresh templates of the loaded bank, not the built-in ones.
  EXPECT_EQ(loaded.templates().grid16[0xA0], xbin_custom_glyph_templates().grid16[0xDB]);
  EXPECT_NE(loaded.templates().grid16[0xA0], xbin_custom_glyph_templates().grid16[0xA0]);
}

struct MatchCase {
  const char* name;
  std::vector<float> pattern;
  std::size_t rows;
  std::size_t fg;
  std::size_t bg;
  bool loaded;
  Mode4Choice expected;  // score compared loosely
};

TEST(MatchMode4GlyphTest, Cases) {
  const Mode4Tables loaded(test_bank());
  const std::vector<float> ones16(16, 1.0f);
  const std::vector<float> zeros16(16, 0.0f);
  // Each expected Mode4Choice is {code, fg, bg, score}. When the inverted pattern wins, fg and bg
  // come back exchanged. Both loaded-bank winners score exactly the 0.015 penalty, so their shape
  // and coverage terms are zero.
  const MatchCase cases[] = {
      {"solid cell: full block over the solid generated glyph", ones16, 4, 5, 5, false, {0xDB, 5, 5, 0.0f}},
      {"top two sample rows: eight-row band over the upper half",
       pattern_of(8, 8),
       4,
       2,
       9,
       false,
       {0x83, 2, 9, 0.025f}},
      {"all background: space over the dot", zeros16, 4, 2, 9, false, {0x20, 2, 9, 0.0f}},
      {"bottom rows fit the band with colours exchanged",
       pattern_of(8, 8, false),
       4,
       2,
       9,
       false,
       {0x83, 9, 2, 0.025f}},
      {"4x8 sampling: top half band", pattern_of(16, 16), 8, 2, 9, false, {0x83, 2, 9, 0.025f}},
      {"no samples give a space", {}, 4, 3, 6, false, {0x20, 3, 6, 0.0f}},
      // The loaded bank's own glyphs win, and of two equal glyphs the lower code.
      {"loaded bank: its band glyph", pattern_of(8, 8), 4, 2, 9, true, {0xC4, 2, 9, 0.015f}},
      {"loaded bank: solid 0xA0 before 0xDB", ones16, 4, 5, 5, true, {0xA0, 5, 5, 0.015f}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mode4Choice got =
        match_mode4_glyph(c.pattern, c.rows, c.fg, c.bg, c.loaded ? loaded : builtin_tables());
    EXPECT_EQ(int(got.code), int(c.expected.code));
    EXPECT_EQ(got.fg, c.expected.fg);
    EXPECT_EQ(got.bg, c.expected.bg);
    // Scores are compared within 1e-6 because the expectations are written as decimals.
    EXPECT_NEAR(got.score, c.expected.score, 1e-6f);
  }
}

TEST(MatchMode4GlyphTest, EqualColoursNeverTryTheInvertedPattern) {
  const std::vector<float> bottom = pattern_of(8, 8, false);
  // With distinct colours the inverted bottom-half pattern fits band glyph 0x83, so the colours
  // come back exchanged.
  const Mode4Choice swapped = match_mode4_glyph(bottom, 4, 2, 9, builtin_tables());
  EXPECT_EQ(swapped.code, 0x83);
  // Equal fg and bg skip the inverted pattern, as in one_by_one, so another glyph wins at a worse
  // score and the colours stay 4/4.
  const Mode4Choice same = match_mode4_glyph(bottom, 4, 4, 4, builtin_tables());
  EXPECT_NE(same.code, 0x83);
  EXPECT_EQ(same.fg, 4u);
  EXPECT_EQ(same.bg, 4u);
  EXPECT_GT(same.score, swapped.score);
}

// The batched search must agree bit for bit with scoring candidate after candidate.
Mode4Choice one_by_one(std::span<const float> pattern, std::size_t rows, std::size_t fg, std::size_t bg,
                       const Mode4Tables& tables) {
  float coverage = 0.0f;
  for (float p : pattern) {
    coverage += p;
  }
  coverage /= static_cast<float>(pattern.size());
  // The inverted samples, with coverage 1 - coverage, stand for the same cell drawn with fg and bg
  // exchanged.
  std::vector<float> inverted(pattern.begin(), pattern.end());
  for (float& p : inverted) {
    p = 1.0f - p;
  }
  const GlyphTemplates& t = tables.templates();
  Mode4Choice best;
  bool first = true;
  // Candidates are tried in table order. The first sets best, and later ones need a strictly lower
  // score. Ties therefore keep the earlier code, and for one code the plain pattern beats the
  // inverted one.
  for (std::uint8_t code : tables.candidates()) {
    const float s =
        xbin_font_match_score(code, pattern, rows, t.grid16, t.grid32, coverage, tables.loaded_bank());
    if (first || s < best.score) {
      best = {code, fg, bg, s};
    }
    first = false;
    // With equal colours the inverted cell looks identical, so it is not scored.
    if (fg != bg) {
      const float si = xbin_font_match_score(code, inverted, rows, t.grid16, t.grid32, 1.0f - coverage,
                                             tables.loaded_bank());
      if (si < best.score) {
        best = {code, bg, fg, si};
      }
    }
  }
  return best;
}

TEST(MatchMode4GlyphTest, BatchedSearchEqualsOneByOneScoring) {
  const Mode4Tables loaded(test_bank());
  // The fixed seed keeps the random bank and the patterns the same on every run.
  std::mt19937 rng(1234);
  // A bank of random bytes gives templates unlike any real font.
  auto noise = std::make_shared<FontBank>();
  for (std::uint8_t& byte : *noise) {
    byte = static_cast<std::uint8_t>(rng());
  }
  const Mode4Tables random_bank(noise);
  for (const Mode4Tables* tables : {&builtin_tables(), &loaded, &random_bank}) {
    // The comparison only goes ahead when both template grids report whole_eighths.
    ASSERT_TRUE(tables->grid(4)->whole_eighths && tables->grid(8)->whole_eighths);
    for (std::size_t rows : {4u, 8u}) {
      for (int round = 0; round < 300; ++round) {
        std::vector<float> pattern(rows * 4);
        // density runs 0..4 and each sample is lit with chance density/4, so 0 gives an empty cell
        // and 4 a full one.
        const unsigned density = rng() % 5;  // from sparse to dense patterns
        for (float& p : pattern) {
          p = rng() % 4 < density ? 1.0f : 0.0f;
        }
        const std::size_t fg = rng() % 16;
        // Every seventh round uses equal colours, to cover the path without inversion.
        const std::size_t bg = round % 7 == 0 ? fg : rng() % 16;
        const Mode4Choice got = match_mode4_glyph(pattern, rows, fg, bg, *tables);
        const Mode4Choice want = one_by_one(pattern, rows, fg, bg, *tables);
        // Mode4Choice equality includes the float score, so the batched search must match to the
        // bit.
        ASSERT_EQ(got, want) << "rows " << rows << " round " << round;
      }
    }
  }
}

TEST(MatchMode4GlyphTest, PatternsOfOtherValuesAreScoredOneByOne) {
  // A pattern of 0.5 samples and a 10-sample pattern for 4 rows both differ from the 0/1 patterns
  // of rows * 4 samples above, and the matcher must still agree with one_by_one.
  std::vector<float> pattern(16, 0.5f);
  pattern[0] = 1.0f;
  EXPECT_EQ(match_mode4_glyph(pattern, 4, 1, 2, builtin_tables()),
            one_by_one(pattern, 4, 1, 2, builtin_tables()));
  const std::vector<float> short_pattern(10, 1.0f);
  EXPECT_EQ(match_mode4_glyph(short_pattern, 4, 1, 2, builtin_tables()),
            one_by_one(short_pattern, 4, 1, 2, builtin_tables()));
}

}  // namespace
}  // namespace quib
