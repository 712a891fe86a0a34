/*
 * Checks the Mode 4 candidate-code lists and the combo labels for CP437 codes. Each list is
 * compared as a whole sequence built from explicit codes and inclusive ranges, so the order is
 * fixed as well as the members. The label table covers named glyphs, printable ASCII and the hex
 * fallback used for control and upper codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quibcore/fonts/candidate_codes.h"
#include "quibcore/fonts/glyph_labels.h"

namespace quib {
namespace {

std::vector<unsigned> codes(std::span<const std::uint8_t> list) { return {list.begin(), list.end()}; }

// Both ends are included, so range(0x80, 0xB2) gives 51 codes.
std::vector<unsigned> range(unsigned first, unsigned last) {
  std::vector<unsigned> out;
  for (unsigned c = first; c <= last; ++c) out.push_back(c);
  return out;
}

std::vector<unsigned> join(std::initializer_list<std::vector<unsigned>> parts) {
  std::vector<unsigned> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(CandidateCodes, BuiltinListIsTheBaseCodesAndTheGeneratedShapes) {
  // 59 is the 2 base codes, 51 codes from 0x80 to 0xB2, 5 from 0xDB to 0xDF, and 0xFA.
  EXPECT_EQ(BUILTIN_CODES.size(), 59u);
  EXPECT_EQ(codes(BUILTIN_CODES), join({{0x16, 0x20}, range(0x80, 0xB2), range(0xDB, 0xDF), {0xFA}}));
}

TEST(CandidateCodes, ExtendedListIsTheBaseCodesAndTheUpperHalf) {
  // 130 is the two base codes plus the 128 codes from 0x80 to 0xFF.
  EXPECT_EQ(EXTENDED_CODES.size(), 130u);
  EXPECT_EQ(codes(EXTENDED_CODES), join({{0x16, 0x20}, range(0x80, 0xFF)}));
}

// The flag chooses the list: false gives the built-in one, true the extended one.
TEST(CandidateCodes, ListFollowsTheBankInUse) {
  EXPECT_EQ(codes(xbin_candidate_codes(false)), codes(BUILTIN_CODES));
  EXPECT_EQ(codes(xbin_candidate_codes(true)), codes(EXTENDED_CODES));
}

TEST(GlyphLabels, NamedAsciiAndHexForms) {
  struct Case {
    unsigned code;
    std::string label;
  };
  // Every label starts with the three-digit decimal code. Named glyphs pad the name to a fixed
  // width before their symbol bytes. Printable ASCII is quoted, and a quote character appears
  // unescaped. Other codes show 0x with two upper-case hex digits.
  const std::vector<Case> cases = {
      {0x20, "032 SPACE"},
      {0x16, "022 BAR          \xE2\x96\xAC"},
      {0xB0, "176 LIGHT SHADE  \xE2\x96\x91"},
      {0xB1, "177 MEDIUM SHADE \xE2\x96\x92"},
      {0xB2, "178 DARK SHADE   \xE2\x96\x93"},
      {0xDB, "219 FULL BLOCK   \xE2\x96\x88"},
      {0xDC, "220 LOWER HALF   \xE2\x96\x84"},
      {0xDD, "221 LEFT HALF    \xE2\x96\x8C"},
      {0xDE, "222 RIGHT HALF   \xE2\x96\x90"},
      {0xDF, "223 UPPER HALF   \xE2\x96\x80"},
      {0xFA, "250 DOT          \xC2\xB7"},
      {0x21, "033 ASCII '!'"},
      {0x41, "065 ASCII 'A'"},
      {0x27, "039 ASCII '''"},
      {0x7E, "126 ASCII '~'"},
      {0x00, "000 0x00"},
      {0x1F, "031 0x1F"},
      {0x7F, "127 0x7F"},
      {0x80, "128 0x80"},
      {0xAF, "175 0xAF"},
      {0xFF, "255 0xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_combo_label(static_cast<std::uint8_t>(c.code)), c.label);
  }
}

}  // namespace
}  // namespace quib
