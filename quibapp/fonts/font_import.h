#pragma once
// Import of a Mode 4 font bank from a raw 4096-byte bank, the font block of an XBIN file or an
// ArtWorx ADF file.

#include <filesystem>

#include "quibcore/fonts/font_bank.h"
#include "quibcore/util/result.h"

namespace quib {

// Reads the bank in the file at `path`, or says why it cannot. Recognised in this order: the XBIN
// signature (whatever the name), the extension "adf" (any case), a file of exactly 4096 bytes.
// Only the bytes the checks need are read, so a huge file picked by mistake costs nothing.
// Changes no state; the caller keeps the bank with its path or shows the message.
Result<FontBank> import_font_bank(const std::filesystem::path& path);

}  // namespace quib
