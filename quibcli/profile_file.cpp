/*
 * Loads and saves profile files with the Profile menu's messages. Loading reads the file under a
 * size cap, parses the JSON into an AppProfile and rejects any other version, wrapping each inner
 * message with load_failure. Saving encodes the profile to JSON and hands the bytes to
 * replace_file_bytes, which puts the new file in place in one step.
 */
#include "quibcli/profile_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "quibcli/replace_file.h"
#include "quibcli/stdio_file.h"

namespace quib {
namespace {

// Falls back to "read error" when the failed call left errno at 0.
std::string os_error_text(int err) {
  return stdio_error_text(err, "read error");
}

// Reads at most the cap plus one byte, so an oversized file is recognised without reading it all.
Result<std::string> read_capped_text(const std::filesystem::path& path) {
  // Cleared first so that a failed fopen which sets no errno yields the fallback text rather than
  // an old error code.
  errno = 0;
  StdioFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return Result<std::string>::fail(os_error_text(errno));
  std::string text;
  char buffer[16384];
  // Reads whole 16384-byte chunks and stops once the text has passed the cap, or at the first
  // short read.
  while (text.size() <= PROFILE_FILE_MAX_BYTES) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    // A short read means either end of file or an error, and ferror tells which.
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) return Result<std::string>::fail(os_error_text(errno));
      break;
    }
  }
  // An oversized file fails with the system text for EFBIG, which load_profile_file reports as a
  // read failure.
  if (text.size() > PROFILE_FILE_MAX_BYTES) return Result<std::string>::fail(std::strerror(EFBIG));
  return Result<std::string>::ok(std::move(text));
}

Result<AppProfile> load_failure(const std::string& message) {
  return Result<AppProfile>::fail(fmt::format("Failed to load profile: {}", message));
}

}  // namespace

Result<AppProfile> load_profile_file(const std::filesystem::path& path) {
  const std::string shown = path.string();
  auto text = read_capped_text(path);
  if (!text) return load_failure(fmt::format("Failed to read {}: {}", shown, text.error()));
  auto profile = app_profile_from_json(text.value());
  if (!profile) return load_failure(fmt::format("Failed to parse {}: {}", shown, profile.error()));
  if (profile.value().version != APP_PROFILE_VERSION) {
    return load_failure(fmt::format("Unsupported profile version {} in {}", profile.value().version, shown));
  }
  return profile;
}

Result<std::string> save_profile_file(const AppProfile& profile, const std::filesystem::path& path) {
  const std::string shown = path.string();
  auto text = app_profile_to_json(profile);
  if (!text) {
    return Result<std::string>::fail(
        fmt::format("Failed to save profile: {}", fmt::format("Failed to encode profile: {}", text.error())));
  }
  const std::string& json = text.value();
  // Views the JSON text as bytes where it lies, for the span.
  const auto* first = reinterpret_cast<const std::uint8_t*>(json.data());
  if (Status written = replace_file_bytes(path, std::span(first, json.size())); !written) {
    return Result<std::string>::fail(fmt::format(
        "Failed to save profile: {}", fmt::format("Failed to write {}: {}", shown, written.error())));
  }
  return Result<std::string>::ok(fmt::format("Saved profile: {}", shown));
}

}  // namespace quib
