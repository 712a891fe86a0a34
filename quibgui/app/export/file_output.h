#pragma once
// Every writer builds its file in memory and hands the bytes to this one place, so the way a
// destination is replaced can change without touching the formats.

#include <cstdint>
#include <filesystem>
#include <span>

#include "quibcore/util/result.h"

namespace quib {

// Creates or truncates `path` and writes `bytes` front to back. On failure the text is the
// operating system's own; whatever was written before the failure stays on disk.
Status write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace quib
