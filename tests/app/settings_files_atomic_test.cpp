/*
 * Tests write_file_atomically, which writes a temporary beside the target and renames it over the
 * target. It also tests read_file_bounded, which reads a file up to a byte cap. The writer must
 * keep the replaced file's permission bits and write through symbolic links and device nodes
 * without replacing them. Each failure must report os_error_text for the system error and leave no
 * temporary behind. Temporaries are named .<name>.tmp- followed by 12 lowercase hex digits; the
 * next successful write of the same name removes any that a killed writer left. For reads, the
 * tests cover the cap in both BeyondCap modes and the refusal of pipes, devices and folders
 * without blocking.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quibapp/io/atomic_file.h"
#include "quibapp/io/bounded_read.h"
#include "quibapp/io/os_error.h"
#include "tests/app/settings_files_test_support.h"

namespace quib {
namespace {

using testing::folder_entries;
using testing::read_text;
using testing::ScratchDir;
using testing::write_file;

TEST(AtomicFileTest, CreatesAndReplacesWholeFilesLeavingNoTemporary) {
  ScratchDir dir;
  const auto path = dir / "settings.json";
  // Writing the longer text first means that stray old bytes would show if the second, shorter
  // write were not a whole replacement.
  ASSERT_TRUE(write_file_atomically(path, std::string_view("first version, the longer one")));
  EXPECT_EQ(read_text(path), "first version, the longer one");
  ASSERT_TRUE(write_file_atomically(path, std::string_view("second")));
  EXPECT_EQ(read_text(path), "second");
  // Empty content is a valid write and leaves an empty file.
  ASSERT_TRUE(write_file_atomically(path, std::string_view("")));
  EXPECT_EQ(read_text(path), "");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicFileTest, KeepsThePermissionsOfTheFileItReplaces) {
  ScratchDir dir;
  const auto path = dir / "profile.json";
  write_file(path, "old");
  // A non-default mode is set first, so that keeping it is distinguishable from creating the file
  // afresh.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomically(path, std::string_view("new")));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The 07777 mask compares only the permission bits, not the file type bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Dotfiles kept elsewhere and exports into linked folders: the link is written through, never
// replaced by a file of its own.
TEST(AtomicFileTest, ASymbolicLinkIsWrittenThroughAndStaysALink) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "real");
  write_file(dir / "real" / "art.ans", "old");
  // The relative target resolves against the link's own folder, which is dir.
  std::filesystem::create_symlink("real/art.ans", dir / "relative.ans");
  // A link to a link, so both hops must be followed.
  std::filesystem::create_symlink(dir / "relative.ans", dir / "chained.ans");
  // The target does not exist yet, so writing through this link must create real/new.ans.
  std::filesystem::create_symlink("real/new.ans", dir / "dangling.ans");
  // Two links that point at each other, and so never reach a file.
  std::filesystem::create_symlink("loop-b", dir / "loop-a");
  std::filesystem::create_symlink("loop-a", dir / "loop-b");

  ASSERT_TRUE(write_file_atomically(dir / "relative.ans", std::string_view("through a link")));
  EXPECT_EQ(read_text(dir / "real" / "art.ans"), "through a link");
  ASSERT_TRUE(write_file_atomically(dir / "chained.ans", std::string_view("through two")));
  EXPECT_EQ(read_text(dir / "real" / "art.ans"), "through two");
  ASSERT_TRUE(write_file_atomically(dir / "dangling.ans", std::string_view("created")));
  EXPECT_EQ(read_text(dir / "real" / "new.ans"), "created");
  // After each write the link is still a link, not a regular file put in its place.
  for (const char* link : {"relative.ans", "chained.ans", "dangling.ans"})
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / link))) << link;
  // Only the two written files are in real; no temporary was left beside them.
  EXPECT_EQ(folder_entries(dir / "real"), (std::vector<std::string>{"art.ans", "new.ans"}));

  // A link through an open descriptor (/dev/stdout) names what the process has open: that is
  // written, and no file takes the link's place.
  write_file(dir / "opened.ans", "old");
  // The descriptor stays open across the write, so the /proc/self/fd link resolves to this file.
  const int fd = ::open((dir / "opened.ans").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), dir / "descriptor.ans");
  ASSERT_TRUE(write_file_atomically(dir / "descriptor.ans", std::string_view("through the descriptor")));
  ::close(fd);
  EXPECT_EQ(read_text(dir / "opened.ans"), "through the descriptor");
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / "descriptor.ans")));

  // Following the loop fails with the ELOOP text, and nothing is written.
  const Status loop = write_file_atomically(dir / "loop-a", std::string_view("never"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), os_error_text(ELOOP));
}

TEST(AtomicFileTest, FailuresNameTheSystemErrorAndLeaveNothingBehind) {
  ScratchDir dir;
  // A folder in the way: the temporary is written and synced, then the rename fails.
  const auto blocked = dir / "blocked.json";
  // A folder stands at the target path, with a file inside that must survive.
  std::filesystem::create_directory(blocked);
  write_file(blocked / "inside", "keep");
  const Status into_folder = write_file_atomically(blocked, std::string_view("new"));
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error(), os_error_text(EISDIR));
  EXPECT_EQ(read_text(blocked / "inside"), "keep");

  const Status no_folder = write_file_atomically(dir / "missing" / "x.json", std::string_view("new"));
  ASSERT_FALSE(no_folder);
  // This case checks the plain message text rather than going through os_error_text.
  EXPECT_EQ(no_folder.error(), "No such file or directory");

  // The blocked rename's temporary was removed, and the missing folder never received one.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"blocked.json"});
}

TEST(AtomicFileTest, AFileWhoseTemporaryCannotBeNamedStaysWhole) {
  ScratchDir dir;
  // A name just short of the file-system limit: the file exists, but no temporary name beside it can.
  const auto longest = dir / std::string(250, 'u');
  write_file(longest, "old");
  const Status written = write_file_atomically(longest, std::string_view("new"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), os_error_text(ENAMETOOLONG));
  EXPECT_EQ(read_text(longest), "old");
  // The old file is kept, and no temporary was created.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{std::string(250, 'u')});
}

TEST(AtomicFileTest, ADeviceIsWrittenInPlaceAndStaysADevice) {
  ScratchDir dir;
  // Our own null and full devices, so that a fault replaces nothing of the system's.
  const auto null_device = dir / "null", full_device = dir / "full";
  // Making device nodes needs privilege, so without it the test is skipped rather than failed.
  if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here (needs root): " << std::strerror(errno);
  }
  // The node named null accepts the bytes, and the write succeeds in place.
  EXPECT_TRUE(write_file_atomically(null_device, std::string_view("bytes")));
  const Status full = write_file_atomically(full_device, std::string_view("bytes"));
  ASSERT_FALSE(full);
  // The node named full refuses the write, and its ENOSPC is reported.
  EXPECT_EQ(full.error(), os_error_text(ENOSPC));
  for (const auto& device : {null_device, full_device}) {
    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << device << " was replaced";
  }
  // Only the two nodes remain; no temporary was created beside either of them.
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"full", "null"}));
}

TEST(AtomicFileTest, NextSuccessfulWriteRemovesTemporariesAKilledWriterLeft) {
  ScratchDir dir;
  const auto path = dir / "ui_state.json";
  // What a writer killed mid-way leaves, a temporary of another file, and files that only look alike.
  const std::vector<std::string> stale{".ui_state.json.tmp-0123456789ab", ".ui_state.json.tmp-ffffffffffff"};
  // These are kept: another file's temporary, too few hex digits, no leading dot, and uppercase
  // hex.
  const std::vector<std::string> kept{".other.json.tmp-0123456789ab", ".ui_state.json.tmp-0123",
                                      "ui_state.json.tmp-0123456789ab", ".ui_state.json.tmp-0123456789AB"};
  for (const auto& name : stale) write_file(dir / name, "{\"version\": 1, \"interface_zo");
  for (const auto& name : kept) write_file(dir / name, "unrelated");

  ASSERT_TRUE(write_file_atomically(path, std::string_view("{}")));
  std::vector<std::string> expected = kept;
  expected.push_back("ui_state.json");
  // folder_entries returns sorted names, so the expected list is sorted to match.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(dir.path()), expected);
}

TEST(AtomicFileTest, RecognisesOnlyItsOwnTemporaryNames) {
  struct Case {
    const char* candidate;
    bool temporary;
  };
  const Case cases[] = {
      {".a.json.tmp-00000000abcd", true},   {".a.json.tmp-00000000abc", false},
      {".a.json.tmp-00000000abcde", false}, {"a.json.tmp-00000000abcd", false},
      {".b.json.tmp-00000000abcd", false},  {".a.json.tmp-00000000abcg", false},
      {".a.json.TMP-00000000abcd", false},  {".a.json", false},
  };
  for (const Case& c : cases) {
    // A name counts only with the leading dot, the exact file name, lowercase .tmp- and exactly 12
    // lowercase hex digits.
    EXPECT_EQ(is_atomic_write_temporary(c.candidate, "a.json"), c.temporary) << c.candidate;
  }
}

TEST(BoundedReadTest, ReadsUpToTheCapAndRefusesMoreUnread) {
  ScratchDir dir;
  // The three files are exactly at the cap, one byte over it, and empty.
  write_file(dir / "exact", std::string(64, 'x'));
  write_file(dir / "over", std::string(65, 'x'));
  write_file(dir / "empty", "");

  const FileRead<std::string> exact = read_file_bounded<std::string>(dir / "exact", 64);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact.bytes, std::string(64, 'x'));
  // file_size reports the file's length alongside the bytes read.
  EXPECT_EQ(exact.file_size, 64u);

  const FileRead<std::string> over = read_file_bounded<std::string>(dir / "over", 64);
  ASSERT_FALSE(over);
  // Over the cap, the default mode fails with OverLimit and keeps no bytes.
  EXPECT_EQ(over.failure->kind, FileReadError::OverLimit);
  EXPECT_TRUE(over.bytes.empty());

  // An empty file is a successful read with no bytes.
  const FileRead<std::string> empty = read_file_bounded<std::string>(dir / "empty", 64);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.bytes, "");
}

// The first bytes of a longer file, and its whole length, without reading the rest.
TEST(BoundedReadTest, LeavesWhatIsBeyondTheCapUnread) {
  ScratchDir dir;
  std::string text;
  // The text is 10000 letters cycling a to z, so any offset's byte is predictable.
  for (int i = 0; i < 10000; ++i) text += static_cast<char>('a' + i % 26);
  write_file(dir / "long", text);
  write_file(dir / "short", text.substr(0, 10));
  const struct {
    std::string name;
    std::size_t cap;
    std::string bytes;
    std::uint64_t size;
  } cases[] = {
      {"long", 100, text.substr(0, 100), 10000},
      {"long", 9999, text.substr(0, 9999), 10000},
      {"long", 10000, text, 10000},
      {"long", 20000, text, 10000},
      {"short", 100, text.substr(0, 10), 10},
  };
  for (const auto& c : cases) {
    // LeaveUnread returns the first cap bytes and still reports the full length. For example, cap
    // 100 on the long file gives 100 bytes and a size of 10000, and a cap at or above the size
    // gives the whole file.
    const auto read =
        read_file_bounded<std::vector<std::uint8_t>>(dir / c.name, c.cap, BeyondCap::LeaveUnread);
    ASSERT_TRUE(read) << c.name << " " << c.cap;
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), c.bytes) << c.name << " " << c.cap;
    EXPECT_EQ(read.file_size, c.size) << c.name << " " << c.cap;
  }
}

TEST(BoundedReadTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // no writer: a blocking open would hang
  const struct {
    std::filesystem::path path;
    FileReadError kind;
    std::string error;
  } cases[] = {
      {dir / "pipe", FileReadError::NotRegularFile, "not a regular file"},
      {"/dev/zero", FileReadError::NotRegularFile, "not a regular file"},  // would never end
      {dir.path(), FileReadError::Folder, os_error_text(EISDIR)},
      {dir / "missing", FileReadError::System, os_error_text(ENOENT)},
  };
  for (const auto& c : cases) {
    // Both modes fail the same way, with the same kind, error text and empty bytes, for each of
    // these paths.
    for (const BeyondCap beyond : {BeyondCap::Refuse, BeyondCap::LeaveUnread}) {
      const FileRead<std::string> read = read_file_bounded<std::string>(c.path, 64, beyond);
      ASSERT_FALSE(read) << c.path;
      EXPECT_EQ(read.failure->kind, c.kind) << c.path;
      EXPECT_EQ(read.failure->text(), c.error) << c.path;
      EXPECT_TRUE(read.bytes.empty()) << c.path;
    }
  }
}

}  // namespace
}  // namespace quib
