#include "quibcli/replace_file.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "quibcli/stdio_file.h"

namespace quib {
namespace {

std::string os_error_text(int err) {
  return stdio_error_text(err, "write error");
}

// A hidden sibling name no other writer uses: the process id and a counter of this process.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path name = path;
  name.replace_filename(fmt::format(".{}.{}-{}.part", path.filename().string(), static_cast<long>(::getpid()),
                                    counter.fetch_add(1)));
  return name;
}

// Removes the temporary file on every way out unless it was renamed into place.
struct TemporaryFile {
  std::filesystem::path path;
  bool keep = false;
  ~TemporaryFile() {
    if (keep) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

}  // namespace

Status replace_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (path.filename().empty()) return Status::fail(std::strerror(EISDIR));
  errno = 0;
  std::filesystem::path part = temporary_sibling(path);
  // "x": never open a file (or a link) someone else put there under that name.
  StdioFile file(std::fopen(part.c_str(), "wbx"));
  if (!file) return Status::fail(os_error_text(errno));
  TemporaryFile temporary{part};
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Status::fail(os_error_text(errno));
  }
  // Closing flushes the last buffered block, so its error is a write error too.
  errno = 0;
  if (std::fclose(file.release()) != 0) return Status::fail(os_error_text(errno));
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) return Status::fail(ec.message());
  temporary.keep = true;
  return Status::ok(Done{});
}

}  // namespace quib
