/*
 * Checks import_font_bank against files written into a fresh temporary folder: which 4096 bytes it
 * takes as the bank from raw banks, XBIN files and ArtWorx ADF files, and the exact message it
 * gives when it refuses a file. A parameterised table covers sizes, headers and names. Separate
 * tests cover paths that cannot be read, pipes and devices, a file without read permission, and 5
 * GiB sparse files, where the bytes read are counted through /proc/self/io. Expected messages hold
 * "{}" where the full path goes, and with_path fills it in.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quibapp/fonts/font_import.h"
#include "quibapp/io/os_error.h"

namespace quib {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Appended to every refusal that is based on size alone, after the sentence that gives the byte
// count.
const std::string ACCEPTS =
    " Mode 4 accepts raw 8x16 / 4096-byte font banks, XBIN files with embedded 8x16 fonts, and ArtWorx ADF files.";

// A fresh folder per test, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quib_font_import_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so afterwards pattern holds the
    // created folder's name; if mkdtemp fails, the test is marked failed but path_ still takes the
    // pattern.
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Gives the owner full rights on the folder before removing it, so remove_all can enter it and
    // delete its contents; the error_code overloads keep cleanup from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Every byte differs from its neighbours, so a bank taken at the wrong offset shows.
Bytes patterned(std::size_t size) {
  Bytes bytes(size);
  // For example, i = 1 gives 38 and i = 2 gives 69. Because 31 is odd, (i * 31 + 7) alone repeats
  // every 256 bytes; the i >> 8 term changes each repeat, so a bank read 256 bytes off does not
  // match either.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + 7) ^ (i >> 8));
  return bytes;
}

Bytes xbin(std::uint8_t font_height, std::uint8_t flags, std::size_t size) {
  Bytes bytes = patterned(size);
  // The header holds the signature bytes, then width 80 and height 25 as little-endian pairs at
  // bytes 5 to 8, the font height at byte 9 and the flags at byte 10; the rest of the file keeps
  // the patterned bytes.
  const std::uint8_t header[] = {0x58, 0x42, 0x49, 0x4E, 0x1A, 80, 0, 25, 0, font_height, flags};
  // When size is below 11, only the first size header bytes are written, which is how the table
  // builds files that end inside the header.
  for (std::size_t i = 0; i < sizeof header && i < size; ++i) bytes[i] = header[i];
  return bytes;
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // An ASSERT in a void helper only returns from the helper, so the calling test carries on after
  // a failed write.
  ASSERT_TRUE(out.good()) << path;
}

struct ImportCase {
  std::string name;
  std::string file_name;
  Bytes bytes;
  std::optional<std::size_t> bank_offset;  // where the bank is, or none when the import fails
  std::string message;                     // "{}" stands for the full path
};

// Lets gtest print the case's name in its output instead of dumping the whole struct.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

std::string with_path(const std::string& message, const fs::path& path) {
  std::string out = message;
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, path.string());
  return out;
}

class FontImport : public ::testing::TestWithParam<ImportCase> {};

// Writes the case's bytes under its file name. It then compares the imported bank with the 4096
// bytes at bank_offset, or compares the error with the case's message after filling in the path.
TEST_P(FontImport, LoadsTheBankOrSaysWhyNot) {
  const ImportCase& c = GetParam();
  TempFolder folder;
  const fs::path path = folder.path() / c.file_name;
  write_file(path, c.bytes);
  const auto bank = import_font_bank(path);
  if (c.bank_offset) {
    ASSERT_TRUE(bank) << bank.error();
    const Bytes expected(c.bytes.begin() + static_cast<std::ptrdiff_t>(*c.bank_offset),
                         c.bytes.begin() + static_cast<std::ptrdiff_t>(*c.bank_offset + 4096));
    EXPECT_EQ(Bytes(bank.value().begin(), bank.value().end()), expected);
  } else {
    ASSERT_FALSE(bank);
    EXPECT_EQ(bank.error(), with_path(c.message, path));
  }
}

// Messages that several cases share, each with "{}" where with_path puts the full path.
const std::string TOO_SMALL_XBIN = "{} is too small to be a valid XBIN file.";
const std::string NO_FONT = "{} does not embed a custom XBIN font bank.";
const std::string WIDE_FONT =
    "{} contains a 512-character XBIN font. Mode 4 currently imports 256-character banks only.";
const std::string XBIN_CUT = "{} ends before the embedded XBIN font bank is complete.";
const std::string TOO_SMALL_ADF = "{} is too small to be a valid ArtWorx ADF file.";

// Offset 11 is the header alone. Offset 59 adds a 48-byte palette when flags bit 0 is set (0x03,
// 0x0B), and ADF banks start at 193, so 4289 = 193 + 4096 is the smallest ADF. XbinBankCut's 4154
// bytes is one short of 59 + 4096. A font height of 0 counts as 16, and bit 4 (0x12) marks 512
// glyphs. The signature is checked before size or name: 5 bytes are judged as XBIN, while 4 bytes
// are judged as raw. XbinHeightBeforeFlags shows that the height is checked before the file's
// short length.
INSTANTIATE_TEST_SUITE_P(
    Files, FontImport,
    ::testing::ValuesIn(std::vector<ImportCase>{
        {"RawBank", "font.bin", patterned(4096), 0, ""},
        {"RawBankWithoutExtension", "font", patterned(4096), 0, ""},
        {"RawOneByteLong", "font.bin", patterned(4097), {}, "{} is 4097 bytes." + ACCEPTS},
        {"RawOneByteShort", "font.fnt", patterned(4095), {}, "{} is 4095 bytes." + ACCEPTS},
        {"Empty", "empty.fon", {}, {}, "{} is 0 bytes." + ACCEPTS},
        {"XbinWithPalette", "art.xb", xbin(16, 0x03, 6000), 59, ""},
        {"XbinWithoutPalette", "art.xb", xbin(16, 0x02, 6000), 11, ""},
        {"XbinHeightZeroMeansSixteen", "art.xbin", xbin(0, 0x02, 4107), 11, ""},
        {"XbinAnyName", "picture.png", xbin(16, 0x0B, 4155), 59, ""},
        {"XbinEightScanlines", "art.xb", xbin(8, 0x03, 6000), {},
         "{} uses an 8-scanline XBIN font. Mode 4 currently supports 8x16 fonts only."},
        {"XbinHeightBeforeFlags", "art.xb", xbin(14, 0x01, 20), {},
         "{} uses an 14-scanline XBIN font. Mode 4 currently supports 8x16 fonts only."},
        {"XbinWithoutFont", "art.xb", xbin(16, 0x01, 6000), {}, NO_FONT},
        {"Xbin512Glyphs", "art.xb", xbin(16, 0x12, 10000), {}, WIDE_FONT},
        {"XbinBankCut", "art.xb", xbin(16, 0x03, 4154), {}, XBIN_CUT},
        {"XbinHeaderOnly", "art.xb", xbin(16, 0x02, 11), {}, XBIN_CUT},
        {"XbinTenBytes", "art.xb", xbin(16, 0x02, 10), {}, TOO_SMALL_XBIN},
        {"XbinSignatureOnly", "art.xb", xbin(16, 0x02, 5), {}, TOO_SMALL_XBIN},
        {"SignatureBeatsRawSize", "font.bin", xbin(16, 0x02, 4096), {}, XBIN_CUT},
        {"SignatureBeatsAdfName", "pic.adf", xbin(16, 0x02, 4107), 11, ""},
        {"FourSignatureBytesAreRaw", "font.bin", xbin(16, 0x02, 4), {},
         "{} is 4 bytes." + ACCEPTS},
        {"Adf", "PIC.ADF", patterned(4289), 193, ""},
        {"AdfMixedCase", "pic.Adf", patterned(5000), 193, ""},
        {"AdfOneByteShort", "PIC.ADF", patterned(4288), {}, TOO_SMALL_ADF},
        {"AdfNameBeatsRawSize", "pic.adf", patterned(4096), {}, TOO_SMALL_ADF},
    }),
    [](const auto& info) { return info.param.name; });

// Three paths that cannot be read: a missing file, a folder, and a path that passes through a
// regular file. Each error is "Failed to read <path>: " followed by the OS text.
TEST(FontImportErrors, UnreadablePathsGiveTheReadMessage) {
  TempFolder folder;
  const fs::path missing = folder.path() / "missing.fnt";
  const fs::path directory = folder.path() / "fonts.bin";
  const fs::path through_file = folder.path() / "font.bin" / "inner.bin";
  fs::create_directory(directory);
  // font.bin is a regular file, so opening font.bin/inner.bin fails with "Not a directory".
  write_file(folder.path() / "font.bin", patterned(4096));
  struct Case {
    fs::path path;
    std::string os_text;
  };
  for (const Case& c : {Case{missing, "No such file or directory"}, Case{directory, "Is a directory"},
                        Case{through_file, "Not a directory"}}) {
    const auto bank = import_font_bank(c.path);
    ASSERT_FALSE(bank) << c.path;
    EXPECT_EQ(bank.error(), "Failed to read " + c.path.string() + ": " + c.os_text);
  }
  // Ties the expected texts to os_error_text, so that a platform with other wording fails here
  // plainly.
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory");
}

// A pipe without a writer and an endless device are refused once opened, instead of being read
// (the device would never end).
TEST(FontImportErrors, PipesAndDevicesAreNotRead) {
  TempFolder folder;
  const fs::path pipe = folder.path() / "font.fnt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& path : {pipe, fs::path("/dev/zero")}) {
    const auto bank = import_font_bank(path);
    ASSERT_FALSE(bank) << path;
    EXPECT_EQ(bank.error(), "Failed to read " + path.string() + ": not a regular file");
  }
}

TEST(FontImportErrors, FileWithoutReadPermission) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads files whatever their permissions";
  }
  TempFolder folder;
  const fs::path path = folder.path() / "locked.fnt";
  write_file(path, patterned(4096));
  // perms::none clears every permission bit on the file.
  fs::permissions(path, fs::perms::none);
  const auto bank = import_font_bank(path);
  ASSERT_FALSE(bank);
  EXPECT_EQ(bank.error(), "Failed to read " + path.string() + ": Permission denied");
}

// Bytes this process has read through read(2) and friends so far.
std::uint64_t bytes_read_by_process() {
  // /proc/self/io lists "key: value" pairs, and rchar counts the bytes passed through read-type
  // calls, including the ones this ifstream makes.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  // Zero means the counter was not found; the huge-file test checks for that before it relies on
  // the counter.
  return 0;
}

// A 5 GiB file picked by mistake: decided from a few kilobytes, never loaded whole.
TEST(FontImportErrors, HugeFilesAreJudgedWithoutReadingThem) {
  TempFolder folder;
  // 5 << 30 is 5368709120, the size quoted in the raw-size message.
  constexpr std::uint64_t HUGE_SIZE = 5ull << 30;
  struct Case {
    std::string file_name;
    Bytes head;
    std::string message;  // empty when the bank loads
  };
  const std::vector<Case> cases = {
      {"huge.bin", {}, "{} is 5368709120 bytes." + ACCEPTS},
      {"huge.adf", {}, ""},
      {"huge.xb", xbin(16, 0x03, 11), ""},
      {"huge_wide.xb", xbin(16, 0x13, 11), WIDE_FONT},
  };
  // Reading /proc/self/io is itself counted, so a working counter is never zero at this point.
  ASSERT_NE(bytes_read_by_process(), 0u) << "/proc/self/io is needed to count the bytes read";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    const fs::path path = folder.path() / c.file_name;
    write_file(path, c.head);
    // truncate grows each file to 5 GiB without writing any data, so everything past the written
    // head reads back as zeros.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(HUGE_SIZE)), 0);
    const std::uint64_t before = bytes_read_by_process();
    const auto bank = import_font_bank(path);
    const std::uint64_t read = bytes_read_by_process() - before;
    // 64 KiB leaves room for the head, one bank and the counter's own reads, while ruling out
    // reading the 5 GiB file.
    EXPECT_LT(read, 64u * 1024u);
    if (c.message.empty()) {
      ASSERT_TRUE(bank) << bank.error();
      // The ADF bank at 193, and the XBIN bank after the 11-byte header and 48-byte palette (flags
      // 0x03), both lie in the zero-filled part, so the bank is 4096 zeros.
      EXPECT_EQ(Bytes(bank.value().begin(), bank.value().end()), Bytes(4096, 0));  // the sparse part
    } else {
      ASSERT_FALSE(bank);
      EXPECT_EQ(bank.error(), with_path(c.message, path));
    }
  }
}

}  // namespace
}  // namespace quib
