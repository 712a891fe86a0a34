// Font import on arbitrary file contents, under a raw-bank name and under an ADF name. A bank that
// loads must be the 4096 bytes at the offset its file kind places it.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "quibapp/fonts/font_import.h"

namespace {

namespace fs = std::filesystem;

// Creates one scratch directory per process on the first call and aborts if mkdtemp fails. Later
// calls return the same path, so each input overwrites the same two files.
const fs::path& scratch_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "quib_fuzz_font_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    return fs::path(pattern);
  }();
  return folder;
}

// Truncating keeps a longer earlier input from leaving its tail in the file.
void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  QUIB_FUZZ_REQUIRE(out.good(), "the scratch file is written");
}

// Where the bank of these bytes lies for a file with or without the ADF extension, if it loads.
std::optional<std::size_t> expected_offset(std::span<const std::uint8_t> bytes, bool adf_name) {
  // Files starting with these five bytes are judged by their header, whatever their name.
  constexpr std::uint8_t signature[] = {0x58, 0x42, 0x49, 0x4E, 0x1A};
  const std::size_t bank = quib::FONT_BANK_BYTES;
  // Such a file needs 11 header bytes. A height byte of 0 counts as 16, and only height 16 with
  // flag 0x02 set and 0x10 clear loads. Flag 0x01 moves the bank from 11 to 59; flags 0x03, for
  // instance, need at least 59 + bank bytes.
  if (bytes.size() >= 5 && std::equal(std::begin(signature), std::end(signature), bytes.begin())) {
    if (bytes.size() < 11) return std::nullopt;
    const unsigned height = bytes[9] == 0 ? 16u : bytes[9];
    const std::uint8_t flags = bytes[10];
    if (height != 16 || (flags & 0x02) == 0 || (flags & 0x10) != 0) return std::nullopt;
    const std::size_t offset = (flags & 0x01) != 0 ? 59 : 11;
    return offset + bank <= bytes.size() ? std::optional(offset) : std::nullopt;
  }
  // An ADF name places the bank at 193 and allows trailing bytes. Any other name requires exactly
  // one bank's bytes.
  if (adf_name) return bytes.size() >= 193 + bank ? std::optional<std::size_t>(193) : std::nullopt;
  return bytes.size() == bank ? std::optional<std::size_t>(0) : std::nullopt;
}

void check_import(std::span<const std::uint8_t> bytes, const char* name) {
  const fs::path path = scratch_folder() / name;
  write_file(path, bytes);
  const quib::Result<quib::FontBank> bank = quib::import_font_bank(path);
  // The extension comparison is case-sensitive, so "PIC.ADF" takes the ADF rule and "font.fnt" the
  // raw rule.
  const std::optional<std::size_t> offset = expected_offset(bytes, path.extension() == ".ADF");
  QUIB_FUZZ_REQUIRE(bank.has_value() == offset.has_value(), "the file is accepted exactly when its kind allows");
  if (bank) {
    QUIB_FUZZ_REQUIRE(std::equal(bank.value().begin(), bank.value().end(), bytes.begin() + *offset),
                      "the bank is the bytes at its offset");
  } else {
    // On refusal, the error must name the file it read.
    QUIB_FUZZ_REQUIRE(bank.error().find(path.string()) != std::string::npos, "the message names the file");
  }
}

}  // namespace

// The same bytes go under both names. Headered files get the same verdict either way, while the
// others test both rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_import(bytes, "font.fnt");
  check_import(bytes, "PIC.ADF");
  return 0;
}
