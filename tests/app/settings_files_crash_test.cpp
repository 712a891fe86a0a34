// A writer killed at any moment, or stopped by a full disk, leaves every settings file either as it
// was or as it was meant to become, never torn; temporaries may remain only after a kill, are never
// read, and go with the next successful save of the same file.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "quibapp/io/atomic_file.h"
#include "quibapp/io/os_error.h"
#include "quibapp/settings_files/profile_file.h"
#include "quibapp/settings_files/saved_presets_file.h"
#include "quibapp/settings_files/settings_folder.h"
#include "quibapp/settings_files/ui_state_file.h"
#include "quibapp/settings_json/saved_effect_presets_json.h"
#include "tests/app/atomic_write_test_support.h"
#include "tests/app/settings_files_test_support.h"

namespace quib {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::FileVersions;
using testing::folder_entries;
using testing::killed_by_sigkill;
using testing::read_text;
using testing::save_killed_at;
using testing::ScratchDir;
using testing::TmpfsMount;

constexpr std::string_view PROFILE_FILE_NAME = "quibsolvanta.profile.json";

// One settings file: how the program saves version 0 or 1 of it (the error text on failure), and
// which of the two versions it holds as a strict reader sees it (-1: neither, or unreadable).
struct SettingsFile {
  std::string_view name;
  std::function<std::optional<std::string>(const FileVersions&, const fs::path& folder, int version)> save;
  std::function<int(const FileVersions&, const fs::path& folder)> held_version;
};

template <class T>
int version_of(const Result<T>& read, const T (&versions)[2]) {
  if (!read) return -1;
  if (read.value() == versions[0]) return 0;
  if (read.value() == versions[1]) return 1;
  return -1;
}

std::optional<std::string> error_of(const Status& s) {
  return s ? std::nullopt : std::optional<std::string>(s.error());
}

const std::array<SettingsFile, 3>& settings_files() {
  static const std::array<SettingsFile, 3> files{{
      {SAVED_EFFECT_PRESETS_FILE_NAME,
       [](const FileVersions& v, const fs::path& folder, int i) {
         return error_of(save_saved_effect_presets(v.presets[i], folder));
       },
       [](const FileVersions& v, const fs::path& folder) {
         return version_of(saved_effect_presets_from_json(read_text(saved_effect_presets_path(folder))),
                           v.presets);
       }},
      {UI_STATE_FILE_NAME,
       [](const FileVersions& v, const fs::path& folder, int i) {
         return error_of(save_ui_state(v.ui[i], folder));
       },
       [](const FileVersions& v, const fs::path& folder) {
         return version_of(ui_state_from_json(read_text(ui_state_path(folder))), v.ui);
       }},
      {PROFILE_FILE_NAME,
       [](const FileVersions& v, const fs::path& folder, int i) -> std::optional<std::string> {
         Result<std::string> saved =
             run_save_profile(folder / PROFILE_FILE_NAME, v.settings[i], v.profile_index[i]);
         return saved ? std::nullopt : std::optional<std::string>(saved.error());
       },
       [](const FileVersions& v, const fs::path& folder) {
         const AppProfile versions[2] = {{APP_PROFILE_VERSION, v.profile_index[0], v.settings[0]},
                                         {APP_PROFILE_VERSION, v.profile_index[1], v.settings[1]}};
         return version_of(read_profile_file(folder / PROFILE_FILE_NAME), versions);
       }},
  }};
  return files;
}

std::optional<std::string> save_all(const FileVersions& v, const fs::path& folder, int version) {
  for (const SettingsFile& file : settings_files()) {
    if (auto error = file.save(v, folder, version)) return error;
  }
  return std::nullopt;
}

std::vector<std::string> settings_file_names() {
  std::vector<std::string> names;
  for (const SettingsFile& file : settings_files()) names.emplace_back(file.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Entries of `folder` that are temporaries of our files; fails the test on anything else.
int count_temporaries(const fs::path& folder) {
  int temporaries = 0;
  const std::vector<std::string> ours = settings_file_names();
  for (const std::string& entry : folder_entries(folder)) {
    if (std::find(ours.begin(), ours.end(), entry) != ours.end()) continue;
    const bool temporary =
        std::any_of(settings_files().begin(), settings_files().end(),
                    [&](const SettingsFile& f) { return is_atomic_write_temporary(entry, f.name); });
    EXPECT_TRUE(temporary) << "unexpected entry " << entry;
    temporaries += temporary ? 1 : 0;
  }
  return temporaries;
}

TEST(SettingsFilesCrashTest, WriterKilledAtRandomMomentsLeavesWholeFiles) {
  ScratchDir dir;
  const FileVersions v;
  ASSERT_EQ(save_all(v, dir.path(), 0), std::nullopt);

  // Kills spread over about three rounds of saving, however fast this disk syncs.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(save_all(v, dir.path(), 0), std::nullopt);
  const auto round_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(20261216);
  long max_delay_us = std::max<long>(3 * round_us.count(), 300);

  // A loaded machine may not run the writer at all before a kill: each kill waits for the writer to
  // start, and the kills go on (with longer delays) until some landed before a rename and some after.
  std::array<int, 2> seen{};
  int temporaries_left = 0;
  for (int kill = 0; kill < 60 || seen[0] == 0 || seen[1] == 0; ++kill) {
    ASSERT_LT(kill, 600) << "the kills never landed both before and after a rename";
    if (kill > 0 && kill % 20 == 0 && (seen[0] == 0 || seen[1] == 0)) max_delay_us *= 2;
    int started[2];
    ASSERT_EQ(::pipe(started), 0) << std::strerror(errno);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
      ::close(started[0]);
      const char byte = 1;
      if (::write(started[1], &byte, 1) != 1) ::_exit(4);
      for (int i = 1;; ++i) {
        if (save_all(v, dir.path(), i % 2)) ::_exit(3);
      }
    }
    ::close(started[1]);
    char byte = 0;
    const ssize_t got = ::read(started[0], &byte, 1);
    ::close(started[0]);
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, max_delay_us)(rng)));
    ::kill(child, SIGKILL);
    ASSERT_TRUE(killed_by_sigkill(child)) << "the writer stopped on its own: a save failed";
    ASSERT_EQ(got, 1) << "the writer did not start";

    for (const SettingsFile& file : settings_files()) {
      const int version = file.held_version(v, dir.path());
      ASSERT_NE(version, -1) << file.name << " is torn after kill " << kill;
      ++seen[static_cast<std::size_t>(version)];
    }
    temporaries_left += count_temporaries(dir.path());
  }
  RecordProperty("kills_before_a_rename", seen[0]);
  RecordProperty("kills_after_a_rename", seen[1]);
  RecordProperty("temporaries_left_by_kills", temporaries_left);

  ASSERT_EQ(save_all(v, dir.path(), 1), std::nullopt);
  EXPECT_EQ(folder_entries(dir.path()), settings_file_names());
}

TEST(SettingsFilesCrashTest, WriterKilledAtEachStepLeavesOldOrNewFile) {
  struct Step {
    AtomicWriteStep step;
    const char* name;
    int version_after;     // what the next reader finds
    int temporaries_left;  // what the kill leaves behind
  };
  const Step steps[] = {
      {AtomicWriteStep::TempCreated, "temporary created", 0, 1},
      {AtomicWriteStep::HalfWritten, "half written", 0, 1},
      {AtomicWriteStep::DataWritten, "all written", 0, 1},
      {AtomicWriteStep::DataSynced, "synced", 0, 1},
      {AtomicWriteStep::Renamed, "renamed", 1, 0},
      {AtomicWriteStep::FolderSynced, "folder synced", 1, 0},
  };
  const FileVersions v;
  for (const SettingsFile& file : settings_files()) {
    for (const Step& step : steps) {
      SCOPED_TRACE(fmt::format("{} killed when {}", file.name, step.name));
      ScratchDir dir;
      ASSERT_EQ(file.save(v, dir.path(), 0), std::nullopt);

      ASSERT_TRUE(save_killed_at(step.step, [&] { file.save(v, dir.path(), 1); }));
      EXPECT_EQ(file.held_version(v, dir.path()), step.version_after);
      EXPECT_EQ(count_temporaries(dir.path()), step.temporaries_left);

      ASSERT_EQ(file.save(v, dir.path(), 1), std::nullopt);
      EXPECT_EQ(file.held_version(v, dir.path()), 1);
      EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{std::string(file.name)});
    }
  }
}

// The message each file's save gives when the disk refuses the write with `err`.
std::string write_failure(const SettingsFile& file, const fs::path& folder, int err) {
  const std::string inner =
      fmt::format("Failed to write {}: {}", (folder / file.name).string(), os_error_text(err));
  return file.name == PROFILE_FILE_NAME ? "Failed to save profile: " + inner : inner;
}

// Saves version 1 of every file over version 0 while `refuse` makes the disk refuse part of it;
// every save must fail with `err`, keep version 0 byte for byte and leave no temporary.
void expect_refused_saves_keep_old_files(const fs::path& folder, int err,
                                         const std::function<void(std::size_t new_size)>& refuse,
                                         const std::function<void()>& allow) {
  const FileVersions v;
  ASSERT_EQ(save_all(v, folder, 0), std::nullopt);
  for (const SettingsFile& file : settings_files()) {
    SCOPED_TRACE(file.name);
    const std::string before = read_text(folder / file.name);
    ScratchDir probe;  // the size of the new version, written where there is room
    ASSERT_EQ(file.save(v, probe.path(), 1), std::nullopt);
    const std::size_t new_size = fs::file_size(probe / file.name);

    refuse(new_size);
    const std::optional<std::string> error = file.save(v, folder, 1);
    allow();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, write_failure(file, folder, err));
    EXPECT_EQ(read_text(folder / file.name), before);
    EXPECT_EQ(count_temporaries(folder), 0);
  }
}

TEST(SettingsFilesFullDiskTest, FileSizeLimitStopsEveryWritePartWay) {
  ScratchDir dir;
  std::optional<FileSizeLimit> limit;
  expect_refused_saves_keep_old_files(
      dir.path(), EFBIG,
      [&](std::size_t new_size) {
        limit.emplace(new_size / 2);
        ASSERT_TRUE(limit->ok());
      },
      [&] { limit.reset(); });
}

TEST(SettingsFilesFullDiskTest, FullFileSystemKeepsTheOldFiles) {
  ScratchDir dir;
  TmpfsMount disk(dir / "disk", 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << disk.error();
  const fs::path folder = dir / "disk" / "presets";
  fs::create_directory(folder);
  // Room for less than half the new file.
  expect_refused_saves_keep_old_files(
      folder, ENOSPC, [&](std::size_t new_size) { disk.fill_leaving(new_size / 2); }, [] {});
}

}  // namespace
}  // namespace quib
