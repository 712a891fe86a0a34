#pragma once
// The one way files are read: opened once, judged by the open descriptor (a regular file, not too
// large), then read with a cap, so that a wrong or hostile path can neither make us load gigabytes
// nor block on a pipe, and nothing can swap the file between a check and the read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// Settings files are a few kilobytes; anything beyond this is not one of ours.
inline constexpr std::size_t SETTINGS_FILE_MAX_BYTES = std::size_t{16} * 1024 * 1024;

enum class FileReadError {
  System,          // the operating system refused (no such file, permission, a read error)
  Folder,          // the path names a folder
  NotRegularFile,  // a device, a pipe or a socket
  OverLimit,       // the file holds more than the cap
  OutOfMemory,
};

struct FileReadFailure {
  FileReadError kind = FileReadError::System;
  int os_error = 0;  // for System

  // The operating system's text for the failure ("Is a directory" for a folder), or
  // "not a regular file". Callers with words of their own map `kind` instead.
  std::string text() const;
};

// What to do with a file longer than the cap.
enum class BeyondCap {
  Refuse,       // fail with OverLimit, before allocating for it
  LeaveUnread,  // read the first `max_bytes` only; `file_size` still tells the whole length
};

template <class Bytes>
struct FileRead {
  Bytes bytes;                             // the whole file, or its first bytes (LeaveUnread)
  std::uint64_t file_size = 0;             // the whole file's length
  std::optional<FileReadFailure> failure;  // set when nothing usable was read; `bytes` is then empty

  explicit operator bool() const { return !failure.has_value(); }
};

// Reads the regular file at `path`, up to `max_bytes`. Bytes is std::string or
// std::vector<std::uint8_t>.
template <class Bytes>
FileRead<Bytes> read_file_bounded(const std::filesystem::path& path, std::size_t max_bytes,
                                  BeyondCap beyond_cap = BeyondCap::Refuse);

}  // namespace quib
