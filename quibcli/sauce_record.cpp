/*
 * Builds the SAUCE trailer for ANSI, BIN and XBIN output, and the date it carries. append_sauce
 * first picks the data type, file type, dimensions, flags and font for the format. It fails for
 * PNG and for BIN widths SAUCE cannot hold, and does so before the buffer is touched. Only then
 * does it append the 0x1A byte and the fixed fields, using the padding and little-endian helpers.
 * sauce_date supplies the CCYYMMDD text that callers put in SauceFields.
 */
#include "quibcli/sauce_record.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

constexpr std::uint8_t DATA_TYPE_CHARACTER = 1;
constexpr std::uint8_t FILE_TYPE_ANSI = 1;
constexpr std::uint8_t DATA_TYPE_BINARY_TEXT = 5;
constexpr std::uint8_t DATA_TYPE_XBIN = 6;
constexpr std::uint8_t FLAG_NON_BLINK = 0x01;        // iCE: bit 7 of an attribute is a bright background
constexpr std::uint8_t FLAG_LETTER_SPACING_8 = 0x02;  // 8-pixel cells, no ninth column
constexpr std::string_view FONT_NAME = "IBM VGA";
constexpr std::uint8_t END_OF_FILE = 0x1A;

// Cuts the text to the width or pads it: a 10-byte title fills 35 bytes as those 10 bytes followed
// by 25 spaces, and a 40-byte title keeps only its first 35.
void put_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width, char pad) {
  const std::size_t used = std::min(text.size(), width);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
  out.insert(out.end(), width - used, static_cast<std::uint8_t>(pad));
}

// Stores the value little-endian and clamps it instead of wrapping: 80 gives 50 00, and 70000
// gives FF FF.
void put_u16(std::vector<std::uint8_t>& out, std::uint64_t value) {
  const auto v = static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 0xFFFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFF));
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::string sauce_date(std::time_t when) {
  std::tm day{};
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    long long seconds = 0;
    const std::string_view text(epoch);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The variable must parse as a whole integer that is not negative: "86400" gives "19700102",
    // while "12abc" falls back to the local date.
    if (ec == std::errc{} && end == text.data() + text.size() && seconds >= 0) {
      const auto fixed = static_cast<std::time_t>(seconds);
      if (gmtime_r(&fixed, &day) != nullptr)
        return fmt::format("{:04}{:02}{:02}", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    }
  }
  // If the local conversion fails, the date is eight zeros.
  if (localtime_r(&when, &day) == nullptr) return "00000000";
  return fmt::format("{:04}{:02}{:02}", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
}

Status append_sauce(std::vector<std::uint8_t>& file, OutputFormat format, const PreviewGrid& grid,
                    std::uint8_t color_mode, const SauceFields& fields) {
  std::uint8_t data_type = 0;
  std::uint8_t file_type = 0;
  std::uint64_t info1 = 0;
  std::uint64_t info2 = 0;
  std::uint8_t flags = 0;
  std::string_view font;
  // Every text format claims 8-pixel cells, and only iCE mode adds the non-blink flag.
  const std::uint8_t text_flags = FLAG_LETTER_SPACING_8 | (color_mode == COLOR_MODE_ICE ? FLAG_NON_BLINK : 0);
  switch (format) {
    case OutputFormat::Ansi:
      data_type = DATA_TYPE_CHARACTER, file_type = FILE_TYPE_ANSI;
      info1 = grid.width, info2 = grid.height, flags = text_flags, font = FONT_NAME;
      break;
    case OutputFormat::Bin:
      if (grid.width % 2 != 0) {
        return Status::fail(fmt::format(
            "SAUCE stores a BIN file's width in pairs of columns; {} columns cannot be described (use an even width)",
            grid.width));
      }
      // SAUCE keeps half the width in a single byte, so 510 columns is the widest BIN: 160 columns
      // is stored as 80, and 512 columns is refused.
      if (grid.width / 2 > std::numeric_limits<std::uint8_t>::max())
        return Status::fail(fmt::format("SAUCE cannot describe a BIN file {} columns wide", grid.width));
      data_type = DATA_TYPE_BINARY_TEXT, file_type = static_cast<std::uint8_t>(grid.width / 2);
      flags = text_flags, font = FONT_NAME;
      break;
    case OutputFormat::Xbin:
      // XBIN leaves the flags at 0 and the font empty, so its font field is 22 zero bytes.
      data_type = DATA_TYPE_XBIN, info1 = grid.width, info2 = grid.height;
      break;
    case OutputFormat::Png: return Status::fail("SAUCE records are written for ANSI, BIN and XBIN files, not PNG");
  }
  // The size is taken before the 0x1A byte is added, so the stored FileSize counts only the art
  // itself.
  const std::size_t file_size = file.size();
  // The fields appended below add up to exactly 128 bytes: 7+35+20+20+8 bytes of text, 4 bytes of
  // size, 2 type bytes, four 2-byte info words, the comment count, the flags byte and 22 bytes of
  // font.
  file.reserve(file_size + 1 + SAUCE_RECORD_SIZE);
  file.push_back(END_OF_FILE);
  put_text(file, "SAUCE00", 7, ' ');
  put_text(file, fields.title, SAUCE_TITLE_LENGTH, ' ');
  put_text(file, fields.author, SAUCE_AUTHOR_LENGTH, ' ');
  put_text(file, fields.group, SAUCE_GROUP_LENGTH, ' ');
  // A shorter date is padded with '0' characters, and a longer one is cut to 8.
  put_text(file, fields.date, 8, '0');
  put_u32(file, file_size);
  file.push_back(data_type);
  file.push_back(file_type);
  put_u16(file, info1);
  put_u16(file, info2);
  put_u16(file, 0);  // TInfo3
  put_u16(file, 0);  // TInfo4
  file.push_back(0);  // no comment block
  file.push_back(flags);
  put_text(file, font, 22, '\0');
  return Status::ok(Done{});
}

}  // namespace quib
