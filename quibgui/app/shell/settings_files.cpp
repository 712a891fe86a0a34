/*
 * Writes settings text files so that the old file survives any failure, and reads them back.
 * replace_file_text makes the parent folders. A TempFile created beside the target then takes the
 * whole text, is synced to disk and is renamed over the target. If a step fails, the TempFile's
 * destructor deletes the temporary file. The UI state functions add JSON encoding or decoding on
 * top, and a UI state read turns every failure into nothing.
 */
#include "quibgui/app/shell/settings_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace quib {

namespace {

// Reads errno, so it must run right after the call that failed.
std::string os_error() { return std::strerror(errno); }

// Owns a temporary file until it is renamed into place.
class TempFile {
 public:
  // mkstemp fills in the X's in place, so the temporary file sits in the target's folder and the
  // later rename stays within it.
  explicit TempFile(const std::filesystem::path& beside) : name_(beside.string() + ".XXXXXX") {
    fd_ = mkstemp(name_.data());
    created_ = fd_ >= 0;
    // mkstemp makes the file private; keep the permissions of the file being replaced, or the usual ones.
    struct stat old {};
    if (created_) fchmod(fd_, stat(beside.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    // Without a commit the temporary file is deleted, so a failed write or rename leaves nothing
    // behind.
    if (created_ && !committed_) std::remove(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return fd_ >= 0; }

  Status write_all(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd_, text.data() + done, text.size() - done);
      // Interrupted writes are retried and short writes continue from where they stopped. A write
      // of zero bytes counts as a failure rather than looping.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Status::fail(os_error());
      done += static_cast<std::size_t>(n);
    }
    // The text reaches the disk before the rename, so the new name never points at unflushed data.
    if (fsync(fd_) != 0) return Status::fail(os_error());
    return Status::ok({});
  }

  Status rename_to(const std::filesystem::path& path) {
    const int fd = fd_;
    // Cleared before closing so the destructor never closes the descriptor again, even when close
    // fails.
    fd_ = -1;
    if (close(fd) != 0) return Status::fail(os_error());
    if (std::rename(name_.c_str(), path.c_str()) != 0) return Status::fail(os_error());
    committed_ = true;
    return Status::ok({});
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace

std::filesystem::path settings_folder(const std::filesystem::path& workspace_root) {
  return workspace_root / SETTINGS_FOLDER_NAME;
}

Status replace_file_text(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Status::fail(fmt::format("Failed to create {}: {}", path.parent_path().string(), ec.message()));
  const auto failed_write = [&](const std::string& why) {
    return Status::fail(fmt::format("Failed to write {}: {}", path.string(), why));
  };
  TempFile temp(path);
  if (!temp.ok()) return failed_write(os_error());
  if (Status written = temp.write_all(text); !written) return failed_write(written.error());
  if (Status renamed = temp.rename_to(path); !renamed) return failed_write(renamed.error());
  return Status::ok({});
}

std::optional<UiState> read_ui_state_file(const std::filesystem::path& path) {
  const Result<std::string> text = read_text_file(path);
  if (!text) return std::nullopt;
  Result<UiState> state = ui_state_from_json(text.value());
  if (!state) return std::nullopt;
  return std::move(state).value();
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::string>::fail(fmt::format("Failed to read {}: {}", path.string(), os_error()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Result<std::string>::fail(fmt::format("Failed to read {}: {}", path.string(), os_error()));
  return Result<std::string>::ok(std::move(text));
}

Status write_ui_state_file(const std::filesystem::path& path, const UiState& state) {
  Result<std::string> text = ui_state_to_json(state);
  if (!text) return Status::fail(fmt::format("Failed to encode UI state: {}", text.error()));
  return replace_file_text(path, text.value());
}

}  // namespace quib
