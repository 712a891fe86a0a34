/*
 * Reads a file under a byte cap through a single open descriptor. fstat on that descriptor refuses
 * folders and anything but a regular file, and the file is then read in a loop into a buffer that
 * grows toward the cap. Every failure goes through one helper that empties the bytes and records
 * the kind and errno, so a failed FileRead never carries partial data. FileReadFailure::text turns
 * the recorded kind back into the operating system's wording.
 */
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

// Folder, OverLimit and OutOfMemory borrow the system text for EISDIR, EFBIG and ENOMEM, so they
// read like any other system message.
std::string FileReadFailure::text() const {
  switch (kind) {
    case FileReadError::System: return os_error_text(os_error);
    case FileReadError::Folder: return os_error_text(EISDIR);
    case FileReadError::NotRegularFile: return "not a regular file";
    case FileReadError::OverLimit: return os_error_text(EFBIG);
    case FileReadError::OutOfMemory: return os_error_text(ENOMEM);
  }
  // Reached only for a value outside the listed kinds; it falls back to the stored errno.
  return os_error_text(os_error);
}

template <class Bytes>
FileRead<Bytes> read_file_bounded(const std::filesystem::path& path, std::size_t max_bytes,
                                  BeyondCap beyond_cap) {
  FileRead<Bytes> read;
  // Moves `read` out as the return value, so each path calls it at most once and returns at once.
  const auto failed = [&read](FileReadError kind, int os_error = 0) {
    read.bytes = Bytes{};
    read.failure = FileReadFailure{kind, os_error};
    return std::move(read);
  };
  // Non-blocking so that opening a pipe without a writer returns at once; it is refused below.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return failed(FileReadError::System, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failed(FileReadError::System, errno);
  if (S_ISDIR(info.st_mode)) return failed(FileReadError::Folder, EISDIR);
  if (!S_ISREG(info.st_mode)) return failed(FileReadError::NotRegularFile);

  const bool prefix_only = beyond_cap == BeyondCap::LeaveUnread;
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  // With Refuse, a file already over the cap fails before anything is allocated; with LeaveUnread,
  // the size does not stop the read.
  if (!prefix_only && size > max_bytes) return failed(FileReadError::OverLimit);
  // When refusing, one byte more than the cap tells a file that grew since fstat from one that fits
  // exactly.
  const std::size_t room = prefix_only ? max_bytes : max_bytes + 1;
  try {
    // The first buffer is one byte more than the file, so the end is seen without growing: a
    // 100-byte file with a cap of 1000 gets 101 bytes, reads 100, then a read of 0 ends the loop.
    read.bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, room)));
    std::size_t done = 0;
    bool at_end = false;
    while (!at_end) {
      if (done == read.bytes.size()) {
        if (done >= room) break;
        // Adding 4096 keeps growth useful when fstat reported 0: the buffer of 1 grows to 4098,
        // then 8200, never past `room`.
        read.bytes.resize(std::min(done * 2 + 4096, room));
      }
      const ssize_t n = ::read(file.get(), read.bytes.data() + done, read.bytes.size() - done);
      if (n < 0) {
        // A read cut short by a signal is retried, not failed.
        if (errno == EINTR) continue;
        return failed(FileReadError::System, errno);
      }
      at_end = n == 0;
      done += static_cast<std::size_t>(n);
    }
    // `done` passes the cap only when the file grew since fstat, and only by the one extra byte
    // `room` allows.
    if (!prefix_only && done > max_bytes) return failed(FileReadError::OverLimit);
    read.bytes.resize(done);
    // Past the cap the rest stays unread, so only the file's own size can tell its length.
    read.file_size = at_end ? done : std::max<std::uint64_t>(size, done);
  } catch (const std::bad_alloc&) {
    return failed(FileReadError::OutOfMemory, ENOMEM);
  }
  return read;
}

template FileRead<std::string> read_file_bounded<std::string>(const std::filesystem::path&, std::size_t,
                                                              BeyondCap);
template FileRead<std::vector<std::uint8_t>> read_file_bounded<std::vector<std::uint8_t>>(
    const std::filesystem::path&, std::size_t, BeyondCap);

}  // namespace quib
