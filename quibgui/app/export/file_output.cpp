#include "quibgui/app/export/file_output.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "quibgui/app/io/os_error.h"

namespace quib {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

Status write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  errno = 0;
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) return Status::fail(os_error_text(errno));
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Status::fail(os_error_text(errno));
  }
  // Closing flushes the last buffered block, so its error is a write error too.
  std::FILE* raw = file.release();
  errno = 0;
  if (std::fclose(raw) != 0) return Status::fail(os_error_text(errno));
  return Status::ok(Done{});
}

}  // namespace quib
