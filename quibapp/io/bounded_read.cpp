#include "quibapp/io/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "quibapp/io/file_descriptor.h"
#include "quibapp/io/os_error.h"

namespace quib {
namespace {

Result<BoundedRead> os_failure(int err) {
  return Result<BoundedRead>::fail(os_error_text(err));
}

}  // namespace

Result<BoundedRead> read_file_bounded(const std::filesystem::path& path, std::size_t max_bytes) {
  // Non-blocking so that opening a pipe without a writer returns at once; it is refused below.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return os_failure(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return os_failure(errno);
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return Result<BoundedRead>::fail("not a regular file");

  BoundedRead read;
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    read.over_limit = true;
    return Result<BoundedRead>::ok(std::move(read));
  }
  try {
    // One byte more than the cap tells a file that grew since fstat from one that fits exactly.
    read.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
      if (done == read.bytes.size()) {
        if (done > max_bytes) {
          return Result<BoundedRead>::ok(BoundedRead{{}, true});
        }
        read.bytes.resize(std::min(done * 2 + 4096, max_bytes + 1));
      }
      const ssize_t n = ::read(file.get(), read.bytes.data() + done, read.bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_failure(errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done > max_bytes) return Result<BoundedRead>::ok(BoundedRead{{}, true});
    read.bytes.resize(done);
  } catch (const std::bad_alloc&) {
    return os_failure(ENOMEM);
  }
  return Result<BoundedRead>::ok(std::move(read));
}

}  // namespace quib
