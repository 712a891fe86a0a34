#pragma once
// Replacing a settings file or an export so that a crash, a kill or a full disk never leaves it half
// written: the bytes go to a temporary file in the same folder, reach the disk, and only then take
// the file's name in one rename.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "quibcore/util/result.h"

namespace quib {

// Writes `bytes` to `path`, replacing any earlier file whole. The reader of `path` sees either the
// old file or the new one, never a mix. An existing file's permission bits are kept.
//
// Temporaries are named ".<file name>.tmp-<12 hex digits>". A failed write removes its own; one that
// a killed process left behind is never read, and the next successful write of the same file
// removes it. On failure the text is the operating system's own ("No space left on device").
// A destination that exists but is neither a regular file nor a folder (a device, a named pipe)
// is written in place instead, and stays what it is. A symbolic link is written through: the file
// it leads to is replaced (created when the link dangles) and the link stays.
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Status write_file_atomically(const std::filesystem::path& path, std::string_view text);

// True for a name `write_file_atomically` may give the temporary of `file_name`.
bool is_atomic_write_temporary(std::string_view candidate, std::string_view file_name);

// The points of a write between which it can be stopped, in order.
enum class AtomicWriteStep { TempCreated, HalfWritten, DataWritten, DataSynced, Renamed, FolderSynced };

// Called at every step while set; tests stop a writer there. Null (the default) in the program;
// set it only while no write runs.
using AtomicWriteObserver = void (*)(AtomicWriteStep);
void set_atomic_write_observer(AtomicWriteObserver observer);

}  // namespace quib
