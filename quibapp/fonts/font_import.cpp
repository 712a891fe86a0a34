/*
 * Loads a font bank from one of three kinds of file, tried in order: any file starting with the
 * XBIN signature, then any file named .adf, then any file exactly one bank long. Only the first
 * bytes any check could need are read, together with the file's full size. Length checks use the
 * size on disk, while banks are copied from the prefix. Each refusal names the file and the
 * reason.
 */
#include "quibapp/fonts/font_import.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quibapp/io/bounded_read.h"

namespace quib {
namespace {

constexpr std::array<std::uint8_t, 5> XBIN_SIGNATURE{0x58, 0x42, 0x49, 0x4E, 0x1A};  // "XBIN" 1A
constexpr std::size_t XBIN_HEADER_BYTES = 11;
constexpr std::size_t XBIN_HEIGHT_OFFSET = 9;
constexpr std::size_t XBIN_FLAGS_OFFSET = 10;
constexpr std::size_t XBIN_PALETTE_BYTES = 48;
constexpr std::uint8_t XBIN_FLAG_PALETTE = 0x01;
constexpr std::uint8_t XBIN_FLAG_FONT = 0x02;
constexpr std::uint8_t XBIN_FLAG_512_GLYPHS = 0x10;
// A version byte and then the 192-byte palette come first, so the ADF bank starts at offset 193.
constexpr std::size_t ADF_BANK_OFFSET = 1 + 192;  // version byte, then the palette

// No check looks past the end of an ADF bank; the XBIN bank ends earlier.
constexpr std::size_t BYTES_THE_CHECKS_NEED = ADF_BANK_OFFSET + FONT_BANK_BYTES;

// What the import knows of a file: its first bytes and its full length.
struct FilePrefix {
  // Holds at most BYTES_THE_CHECKS_NEED bytes, and fewer for a shorter file; length is the whole
  // size on disk.
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
};

// Reads the first bytes the checks need; the length comes from the file's size, the rest unread.
Result<FilePrefix> read_prefix(const std::filesystem::path& path) {
  // LeaveUnread stops at the cap and leaves the rest unread, so a file longer than the cap can
  // still be imported.
  FileRead<std::vector<std::uint8_t>> read =
      read_file_bounded<std::vector<std::uint8_t>>(path, BYTES_THE_CHECKS_NEED, BeyondCap::LeaveUnread);
  if (read.failure) {
    return Result<FilePrefix>::fail(fmt::format("Failed to read {}: {}", path.string(), read.failure->text()));
  }
  return Result<FilePrefix>::ok({std::move(read.bytes), read.file_size});
}

FontBank bank_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  // Holds because every caller first compares the file length against offset plus one bank, and
  // the prefix reaches as far as the end of the ADF bank.
  assert(offset + FONT_BANK_BYTES <= bytes.size() && "the caller checked the file is long enough");
  FontBank bank{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), FONT_BANK_BYTES, bank.begin());
  return bank;
}

bool has_xbin_signature(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= XBIN_SIGNATURE.size() && std::equal(XBIN_SIGNATURE.begin(), XBIN_SIGNATURE.end(), bytes.begin());
}

bool has_adf_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".adf";
}

Result<FontBank> xbin_bank(const std::string& shown, const FilePrefix& file) {
  if (file.length < XBIN_HEADER_BYTES) {
    return Result<FontBank>::fail(fmt::format("{} is too small to be a valid XBIN file.", shown));
  }
  // A stored height of 0 counts as 16 and so passes the 8x16 check; the length check above makes
  // sure bytes 9 and 10 are in the prefix.
  const unsigned height = file.bytes[XBIN_HEIGHT_OFFSET] == 0 ? 16u : file.bytes[XBIN_HEIGHT_OFFSET];
  const std::uint8_t flags = file.bytes[XBIN_FLAGS_OFFSET];
  if (height != FONT_GLYPH_HEIGHT) {
    return Result<FontBank>::fail(fmt::format(
        "{} uses an {}-scanline XBIN font. Mode 4 currently supports 8x16 fonts only.", shown, height));
  }
  if ((flags & XBIN_FLAG_FONT) == 0) {
    return Result<FontBank>::fail(fmt::format("{} does not embed a custom XBIN font bank.", shown));
  }
  if ((flags & XBIN_FLAG_512_GLYPHS) != 0) {
    return Result<FontBank>::fail(fmt::format(
        "{} contains a 512-character XBIN font. Mode 4 currently imports 256-character banks only.", shown));
  }
  // The bank follows the palette when the palette flag is set (offset 59); otherwise it follows
  // the header directly (offset 11).
  const std::size_t offset =
      (flags & XBIN_FLAG_PALETTE) != 0 ? XBIN_HEADER_BYTES + XBIN_PALETTE_BYTES : XBIN_HEADER_BYTES;
  // Compared with the length on disk; since offset plus a bank stays within the read cap, the
  // prefix then holds the whole bank.
  if (offset + FONT_BANK_BYTES > file.length) {
    return Result<FontBank>::fail(fmt::format("{} ends before the embedded XBIN font bank is complete.", shown));
  }
  return Result<FontBank>::ok(bank_at(file.bytes, offset));
}

}  // namespace

Result<FontBank> import_font_bank(const std::filesystem::path& path) {
  auto read = read_prefix(path);
  if (!read) {
    return Result<FontBank>::fail(read.error());
  }
  const FilePrefix& file = read.value();
  const std::string shown = path.string();
  // The signature is checked before the extension, so an XBIN file named .adf is read as XBIN.
  if (has_xbin_signature(file.bytes)) {
    return xbin_bank(shown, file);
  }
  // ADF is recognised by its name alone, in any case.
  if (has_adf_extension(path)) {
    if (file.length < ADF_BANK_OFFSET + FONT_BANK_BYTES) {
      return Result<FontBank>::fail(fmt::format("{} is too small to be a valid ArtWorx ADF file.", shown));
    }
    return Result<FontBank>::ok(bank_at(file.bytes, ADF_BANK_OFFSET));
  }
  // A raw bank must be exactly one bank long; an unrecognised file of any other length is refused
  // with its size.
  if (file.length == FONT_BANK_BYTES) {
    return Result<FontBank>::ok(bank_at(file.bytes, 0));
  }
  return Result<FontBank>::fail(fmt::format(
      "{} is {} bytes. Mode 4 accepts raw 8x16 / 4096-byte font banks, XBIN files with embedded 8x16 fonts, "
      "and ArtWorx ADF files.",
      shown, file.length));
}

}  // namespace quib
