/*
 * Tests the built-in 8x16 CP437 font bank and the text parser behind it. The bank is 4096 bytes:
 * glyph n holds 16 row bytes starting at offset n * 16. It is checked on chosen glyphs, compared
 * whole with the font inside a VGA BIOS image read from disk, checked to be built once and shared,
 * and checked for the text layout of its compiled-in asset. A parameterised suite feeds
 * parse_font_bank_text hand-built texts and expects either a full bank or one of three exact error
 * messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/fonts/cp437_font.h"

namespace quib {
namespace {

using Rows = std::vector<std::uint8_t>;

// Copies the 16 row bytes of one glyph. code must be below 256, or the range runs past the
// 4096-byte bank.
Rows glyph(const FontBank& bank, unsigned code) {
  return Rows(bank.begin() + code * 16, bank.begin() + code * 16 + 16);
}

// Appends the whole pattern `times` times, so repeat({0x11, 0x44}, 8) gives 16 bytes that
// alternate the two values.
Rows repeat(std::initializer_list<std::uint8_t> pattern, std::size_t times) {
  Rows out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), pattern);
  return out;
}

Rows concat(Rows a, const Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The glyphs the converter, the previews and the writers rely on, plus a letter as a spot check of
// the VGA ROM shapes.
TEST(Cp437Font, HasTheVgaRomGlyphsTheSystemReliesOn) {
  const FontBank& bank = cp437_font_8x16();
  // 4096 is 256 glyphs of 16 rows; the glyph slices below depend on that size.
  ASSERT_EQ(bank.size(), 4096u);
  const Rows zeros = repeat({0x00}, 16);
  struct Case {
    unsigned code;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {0x00, zeros},
      {0x01, {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00}},
      {0x20, zeros},
      {0x41, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
      {0xB0, repeat({0x11, 0x44}, 8)},
      {0xB1, repeat({0x55, 0xAA}, 8)},
      {0xB2, repeat({0xDD, 0x77}, 8)},
      {0xDB, repeat({0xFF}, 16)},
      {0xDC, concat(repeat({0x00}, 7), repeat({0xFF}, 9))},
      {0xDF, concat(repeat({0xFF}, 7), repeat({0x00}, 9))},
      {0xDD, repeat({0xF0}, 16)},
      {0xDE, repeat({0x0F}, 16)},
      {0x16, concat(concat(repeat({0x00}, 8), repeat({0xFE}, 4)), repeat({0x00}, 4))},
      {0xFA, concat(concat(repeat({0x00}, 8), {0x18}), repeat({0x00}, 7))},
  };
  // The code is streamed in hex, so a failure names the glyph the way the case table does.
  for (const Case& c : cases) {
    EXPECT_EQ(glyph(bank, c.code), c.rows) << "glyph 0x" << std::hex << c.code;
  }
}

// The whole bank, glyph by glyph, against the VGA ROM font as a VGA BIOS carries it (the Debian
// package seabios, which the set-up script installs). The font sits in the image as 4096 bytes
// starting one glyph before the smiling face of 0x01, whose rows occur nowhere else.
TEST(Cp437Font, EqualsTheVgaRomFontOfTheSeabiosVgaBios) {
  const char* bios_path = "/usr/share/seabios/vgabios-stdvga.bin";
  std::ifstream in(bios_path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << bios_path << " (install the seabios package: scripts/setup-debian)";
  const std::vector<std::uint8_t> bios((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Rows smiley{0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00};
  const auto found = std::search(bios.begin(), bios.end(), smiley.begin(), smiley.end());
  ASSERT_NE(found, bios.end()) << "no VGA font in " << bios_path;
  // A second match would make the anchor ambiguous, so the test stops rather than compare the bank
  // against the wrong offset.
  ASSERT_EQ(std::search(found + 1, bios.end(), smiley.begin(), smiley.end()), bios.end());
  // The font starts one glyph, 16 bytes, before glyph 0x01. If the anchor is found at byte 1040,
  // glyph 0 starts at 1024.
  const std::ptrdiff_t start = (found - bios.begin()) - 16;
  ASSERT_GE(start, 0);
  // Both bounds are asserted before any slicing, so the loop never reads outside the image.
  ASSERT_LE(static_cast<std::size_t>(start) + 4096, bios.size());

  const FontBank& bank = cp437_font_8x16();
  for (unsigned code = 0; code < 256; ++code) {
    const Rows rom(bios.begin() + start + code * 16, bios.begin() + start + code * 16 + 16);
    EXPECT_EQ(glyph(bank, code), rom) << "glyph 0x" << std::hex << code;
  }
}

TEST(Cp437Font, IsDecodedOnceAndShared) {
  // Equal addresses show that every call returns the same object rather than a newly decoded bank.
  EXPECT_EQ(&cp437_font_8x16(), &cp437_font_8x16());
}

// The compiled-in asset keeps its text form: 256 lines of 16 "$XX" literals joined by ", ", a
// comma after every line but the last, a final newline.
TEST(Cp437Font, AssetIsOneGlyphPerLine) {
  // The .inc file holds a string literal, so placing it between the initializer and the semicolon
  // makes the asset text itself the value under test.
  const std::string_view asset =
#include "quibcore/fonts/cp437_font_8x16.inc"
      ;
  ASSERT_TRUE(asset.ends_with('\n'));
  std::vector<std::string_view> lines;
  // The text ends in '\n', so the last find lands on the final byte and pos steps to the end; no
  // empty trailing line is pushed.
  for (std::size_t pos = 0; pos < asset.size();) {
    const std::size_t end = asset.find('\n', pos);
    lines.push_back(asset.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_EQ(lines.size(), 256u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const bool last = i + 1 == lines.size();
    // 16 three-character literals plus 15 two-character separators make 78 characters. All lines
    // but the last add one more for the trailing comma.
    ASSERT_EQ(line.size(), 16 * 3 + 15 * 2 + (last ? 0 : 1)) << "line " << i;
    for (std::size_t b = 0; b < 16; ++b) {
      // Literal b starts at b * 5, because each literal takes three characters and the separator
      // after it takes two.
      const std::string_view literal = line.substr(b * 5, 3);
      EXPECT_EQ(literal[0], '$') << "line " << i;
      for (char c : literal.substr(1)) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << "line " << i;
      }
      if (b < 15) {
        EXPECT_EQ(line.substr(b * 5 + 3, 2), ", ") << "line " << i;
      }
    }
    EXPECT_EQ(line.ends_with(','), !last) << "line " << i;
  }
}

// Puts the separator only between copies. For example, literals(3, "$A5") is "$A5, $A5, $A5".
std::string literals(std::size_t count, std::string_view literal, std::string_view separator = ", ") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += literal;
  }
  return text;
}

struct ParseCase {
  std::string name;
  std::string text;
  std::string error;  // empty when the text decodes
};

// gtest uses this overload to print a parameter, so failures show the case name instead of a
// 4096-value text.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class FontBankText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FontBankText, DecodesOrNamesTheFault) {
  const ParseCase& c = GetParam();
  const auto bank = parse_font_bank_text(c.text);
  if (c.error.empty()) {
    ASSERT_TRUE(bank) << bank.error();
    // The valid texts contain only 0xA5 literals, so checking the first and last byte shows that
    // both ends of the bank were filled.
    EXPECT_EQ(bank.value()[0], 0xA5);
    EXPECT_EQ(bank.value()[4095], 0xA5);
  } else {
    ASSERT_FALSE(bank);
    EXPECT_EQ(bank.error(), c.error);
  }
}

const std::string MORE = "CP437 font asset has more than 4096 bytes";
const std::string EXACT = "CP437 font asset must contain exactly 4096 bytes";
const std::string INVALID = "invalid CP437 font byte";

// The valid cases show the accepted forms: '$', '0x' or '0X' prefixes, bare digits, lower case,
// and runs of spaces, tabs, CR, LF and repeated commas between values. Too few values and too many
// get different messages. NotHex holds only eleven values but expects the invalid-byte error, not
// the count error. The lambda turns each case's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cp437Font, FontBankText,
    ::testing::ValuesIn(std::vector<ParseCase>{
        {"DollarLiterals", literals(4096, "$A5") + "\n", ""},
        {"HexPrefixes", literals(2048, "0xA5") + ",\n" + literals(2048, "0Xa5"), ""},
        {"BareDigitsAndSpacing", "  " + literals(4096, "a5", " ,\t\r\n,,") + "\n\n", ""},
        {"OneShort", literals(4095, "$A5"), EXACT},
        {"Empty", "", EXACT},
        {"OneTooMany", literals(4097, "$A5"), MORE},
        {"NotHex", literals(10, "$A5") + ", $G1", INVALID},
        {"MoreThanAByte", "$100, " + literals(4095, "$A5"), INVALID},
        {"PrefixOnly", "$, " + literals(4095, "$A5"), INVALID},
        {"DoublePrefix", "$0xA5, " + literals(4095, "$A5"), INVALID},
        {"Signed", "-1, " + literals(4095, "$A5"), INVALID},
        {"Semicolon", literals(4096, "$A5", "; "), INVALID},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quib
