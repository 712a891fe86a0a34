#include "quibapp/io/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <system_error>

#include "quibapp/io/file_descriptor.h"
#include "quibapp/io/os_error.h"

namespace quib {
namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t TEMP_SUFFIX_DIGITS = 12;
constexpr int TEMP_NAME_ATTEMPTS = 64;

AtomicWriteObserver g_observer = nullptr;

void reached(AtomicWriteStep step) {
  if (g_observer != nullptr) g_observer(step);
}

// Removes the temporary unless the write got as far as renaming it.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

Status os_failure(int err) {
  return Status::fail(os_error_text(err));
}

// Unique enough between processes and threads; O_EXCL settles the rare collision.
std::string temp_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t mix =
      now ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  mix ^= mix >> 29;
  mix *= 0xBF58476D1CE4E5B9ull;
  mix ^= mix >> 32;
  return fmt::format("{:012x}", mix & 0xFFFFFFFFFFFFull);
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) return os_failure(EIO);  // no progress and no reason: do not spin
    done += static_cast<std::size_t>(n);
  }
  return Status::ok(Done{});
}

Status write_in_place(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!file.is_open()) return os_failure(errno);
  if (Status s = write_all(file.get(), bytes); !s) return s;
  if (const int err = file.close_checked(); err != 0) return os_failure(err);
  return Status::ok(Done{});
}

// The folder entry of the rename reaches the disk only when the folder itself is synced. Some
// file systems cannot sync a folder (EINVAL); the file is in place there all the same.
Status sync_folder(const std::filesystem::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return os_failure(errno);
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return os_failure(errno);
  return Status::ok(Done{});
}

// Temporaries of `file_name` that a killed writer left behind.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view file_name) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_atomic_write_temporary(name, file_name)) ::unlink(it->path().c_str());
  }
}

// Symbolic links are followed to the file they end at (a dotfile kept in another folder, an export
// into a linked folder): that file is replaced and the links stay. A dangling link names the file
// to create. Empty when a link leads through an open descriptor (/dev/stdout, /proc/self/fd/N):
// what the process already has open is the destination, not a name. ELOOP for a chain that does
// not end.
Result<std::filesystem::path> file_behind_links(std::filesystem::path path) {
  constexpr int MAX_LINKS = 40;  // the kernel's own limit
  for (int followed = 0; followed < MAX_LINKS; ++followed) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) || ec)
      return Result<std::filesystem::path>::ok(path);
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return Result<std::filesystem::path>::fail(os_error_text(ec.value()));
    const std::string text = next.string();
    if (text.starts_with("/proc/") || text.starts_with("/dev/fd/"))
      return Result<std::filesystem::path>::ok({});
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return Result<std::filesystem::path>::fail(os_error_text(ELOOP));
}

Status write_file_atomically_at(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string file_name = path.filename().string();
  if (file_name.empty()) return os_failure(EISDIR);

  // Created like any new file (the umask applies), then given the old file's permissions.
  FileDescriptor file;
  std::filesystem::path temp_path;
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && !file.is_open(); ++attempt) {
    temp_path = folder / fmt::format(".{}{}{}", file_name, TEMP_MARK, temp_suffix());
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return os_failure(errno);
    file = FileDescriptor(fd);
  }
  if (!file.is_open()) return os_failure(EEXIST);
  TempFileGuard temp(temp_path);
  reached(AtomicWriteStep::TempCreated);

  const std::size_t half = bytes.size() / 2;
  if (Status s = write_all(file.get(), bytes.first(half)); !s) return s;
  reached(AtomicWriteStep::HalfWritten);
  if (Status s = write_all(file.get(), bytes.subspan(half)); !s) return s;
  reached(AtomicWriteStep::DataWritten);

  struct stat old_file {};
  if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    if (::fchmod(file.get(), old_file.st_mode & 07777) != 0) return os_failure(errno);
  }
  if (::fsync(file.get()) != 0) return os_failure(errno);
  if (const int err = file.close_checked(); err != 0) return os_failure(err);
  reached(AtomicWriteStep::DataSynced);

  if (::rename(temp.path().c_str(), path.c_str()) != 0) return os_failure(errno);
  temp.release();
  reached(AtomicWriteStep::Renamed);

  if (Status s = sync_folder(folder); !s) return s;
  reached(AtomicWriteStep::FolderSynced);
  remove_stale_temporaries(folder, file_name);
  return Status::ok(Done{});
}

}  // namespace

bool is_atomic_write_temporary(std::string_view candidate, std::string_view file_name) {
  const std::size_t prefix = 1 + file_name.size() + TEMP_MARK.size();
  if (candidate.size() != prefix + TEMP_SUFFIX_DIGITS || candidate[0] != '.' ||
      candidate.substr(1, file_name.size()) != file_name ||
      candidate.substr(1 + file_name.size(), TEMP_MARK.size()) != TEMP_MARK) {
    return false;
  }
  for (const char c : candidate.substr(prefix)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void set_atomic_write_observer(AtomicWriteObserver observer) {
  g_observer = observer;
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // A device, pipe or socket is no file to keep: renaming over it would replace it (/dev/null, a
  // named pipe a script reads, /dev/stdout) with a regular file, so it is written in place.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    return write_in_place(path, bytes);
  }
  Result<std::filesystem::path> target = file_behind_links(path);
  if (!target) return Status::fail(target.error());
  if (target.value().empty()) return write_in_place(path, bytes);
  return write_file_atomically_at(target.value(), bytes);
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace quib
