#pragma once
// Writing an output so that a failure leaves nothing behind: the bytes go to a fresh file beside
// the destination, which then takes the destination's name in one step.

#include <cstdint>
#include <filesystem>
#include <span>

#include "quibcore/util/result.h"

namespace quib {

// Creates or replaces `path` with `bytes`. On failure (the text is the operating system's) the
// destination is as it was and no temporary file stays.
Status replace_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace quib
