#pragma once
// Ways to stop a file write part-way, shared by the settings file and export tests: a writer
// killed at a chosen step, a disk that fills up, a file size limit.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quibapp/io/atomic_file.h"
#include "quibapp/io/file_descriptor.h"

namespace quib::testing {

// Waits for `child` and tells whether SIGKILL ended it.
inline bool killed_by_sigkill(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

inline AtomicWriteStep& kill_step() {
  static AtomicWriteStep step = AtomicWriteStep::TempCreated;
  return step;
}

inline void kill_self_at_kill_step(AtomicWriteStep step) {
  if (step == kill_step()) ::raise(SIGKILL);
}

// Runs `save` in a child process that kills itself when its write reaches `step`; true when it
// died that way (false: the step was never reached, or fork failed).
inline bool save_killed_at(AtomicWriteStep step, const std::function<void()>& save) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (child == 0) {
    kill_step() = step;
    set_atomic_write_observer(&kill_self_at_kill_step);
    save();
    ::_exit(0);
  }
  return killed_by_sigkill(child);
}

// A small tmpfs mounted over a folder for the length of a test, which the test can fill up.
class TmpfsMount {
 public:
  TmpfsMount(const std::filesystem::path& where, std::size_t bytes) : where_(where) {
    std::filesystem::create_directory(where);
    const std::string options = fmt::format("size={}", bytes);
    if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Fills every page (a hole left by truncating allocates nothing, so it writes), then gives back
  // `room` bytes rounded down to whole pages: a write stops part-way when its file spans more than
  // that, at its first byte when no page is left.
  void fill_leaving(std::size_t room) {
    if (!filler_.is_open())
      filler_ = FileDescriptor(::open((where_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(filler_.is_open()) << std::strerror(errno);
    const std::vector<char> block(4096, 'f');
    ASSERT_GE(::lseek(filler_.get(), 0, SEEK_END), 0);
    while (::write(filler_.get(), block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    struct stat info {};
    ASSERT_EQ(::fstat(filler_.get(), &info), 0);
    const auto pages = static_cast<off_t>(room / 4096 * 4096);
    ASSERT_EQ(::ftruncate(filler_.get(), info.st_size - pages), 0);
  }
  // Gives all the room back.
  void empty() {
    if (filler_.is_open()) {
      ASSERT_EQ(::ftruncate(filler_.get(), 0), 0);
    }
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string error_;
  FileDescriptor filler_;
};

// Limits the size of any file this process writes, for as long as it lives; a write past the
// limit fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &original_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous_handler_);
    rlimit limited = original_;
    limited.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &original_);
    ::sigaction(SIGXFSZ, &previous_handler_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit original_{};
  struct sigaction previous_handler_ {};
  bool ok_ = false;
};

}  // namespace quib::testing
