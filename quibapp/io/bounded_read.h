#pragma once
// Reading a whole small file, with a cap so that a wrong or hostile path cannot make us load
// gigabytes or block on a pipe.

#include <cstddef>
#include <filesystem>
#include <string>

#include "quibcore/util/result.h"

namespace quib {

// Settings files are a few kilobytes; anything beyond this is not one of ours.
inline constexpr std::size_t SETTINGS_FILE_MAX_BYTES = std::size_t{16} * 1024 * 1024;

struct BoundedRead {
  std::string bytes;        // the whole file, when it fits
  bool over_limit = false;  // the file holds more than the cap; `bytes` is then empty
};

// Reads the regular file at `path` whole, or reports that it is larger than `max_bytes` without
// reading it all. Folders, devices and pipes fail with the operating system's text (a pipe with
// "not a regular file").
Result<BoundedRead> read_file_bounded(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace quib
