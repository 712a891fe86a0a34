// Every export of the Save menu replaces its file whole. A full disk, a file size limit or a kill
// mid-save leaves the earlier file byte for byte as it was and no temporary once the next save has
// succeeded; a failed save says so in the export's own words and keeps the last save folder.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quibcore/model/output_target.h"
#include "quibapp/io/atomic_file.h"
#include "quibapp/io/os_error.h"
#include "quibapp/shell/save_actions.h"
#include "tests/app/atomic_write_test_support.h"
#include "tests/app/settings_files_test_support.h"
#include "tests/app/shell_test_support.h"
#include "tests/app/writer_test_support.h"

namespace quib {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

struct ExportCase {
  const char* name;  // as the status line names the export
  OutputFormat kind;
  std::size_t profile;
  const char* file_name;
};

const ExportCase EXPORTS[] = {
    {"ANSI", OutputFormat::Ansi, PROFILE_ICE_ANSI, "art.ans"},
    {"ANSI-256", OutputFormat::Ansi, PROFILE_ANSI_256, "art.ans"},
    {"BIN", OutputFormat::Bin, PROFILE_BIN, "art.bin"},
    {"XBIN", OutputFormat::Xbin, PROFILE_XBIN, "art.xb"},
    {"PNG", OutputFormat::Png, PROFILE_ICE_ANSI, "art.png"},
};

// Two grids whose files differ from the first byte on and span several pages in every format, so
// a refused write stops part-way through.
PreviewGrid art(int version) {
  return testing::make_grid(80, 60, [&](std::uint64_t x, std::uint64_t y) {
    const auto mix = static_cast<std::uint32_t>((x * 7 + y * 13 + static_cast<std::uint64_t>(version) * 5) * 2654435761u);
    return testing::palette_cell(static_cast<std::uint8_t>(0xB0 + (mix >> 7) % 4 * (version + 1)),
                                 static_cast<std::uint8_t>((mix >> 11) % 16), static_cast<std::uint8_t>((mix >> 17) % 16));
  });
}

class SaveMenuAtomic : public ::testing::TestWithParam<ExportCase> {
 protected:
  SaveMenuAtomic() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}) {
    app.source_rgba = std::make_shared<const PixelBytes>(4, 0);
    app.source_size = ImageSize{1, 1};
    app.source_path = fs::path("/pictures/art.png");
    set_output_profile(app.settings, app.output_profile_index, GetParam().profile);
  }

  // Saves version `version` of the art to `folder` through the menu; the status line it leaves.
  std::string save(int version, const fs::path& folder) {
    app.preview_grid = art(version);
    dialogs.answer = folder / GetParam().file_name;
    run_export(app, GetParam().kind, dialogs);
    return app.status;
  }

  fs::path file_in(const fs::path& folder) const { return folder / GetParam().file_name; }

  std::string refused(int err) const {
    return fmt::format("Failed to save {}: {}", GetParam().name, os_error_text(err));
  }

  // Saves version 1 over version 0 in `folder` while `refuse` makes the disk refuse part of it.
  void expect_refused_save_keeps_everything(const fs::path& folder, int err,
                                            const std::function<void(std::size_t new_size)>& refuse,
                                            const std::function<void()>& allow) {
    ASSERT_EQ(save(0, folder).rfind("Saved ", 0), 0u) << app.status;
    const Bytes before = testing::read_file(file_in(folder));
    ASSERT_EQ(save(1, scratch.path()).rfind("Saved ", 0), 0u) << app.status;
    const Bytes after = testing::read_file(file_in(scratch.path()));
    ASSERT_GT(after.size(), 8192u) << "the new file must span pages for the write to stop part-way";
    ASSERT_NE(before, after);
    const fs::path earlier_save_dir = "/earlier/save/folder";
    app.last_save_dir = earlier_save_dir;

    refuse(after.size());
    const std::string status = save(1, folder);
    allow();
    EXPECT_EQ(status, refused(err));
    EXPECT_EQ(testing::read_file(file_in(folder)), before) << "the earlier file was damaged";
    EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{GetParam().file_name})
        << "a temporary was left behind";
    EXPECT_EQ(app.last_save_dir, earlier_save_dir) << "a failed save moved the last save folder";

    EXPECT_EQ(save(1, folder).rfind("Saved ", 0), 0u) << app.status;
    EXPECT_EQ(testing::read_file(file_in(folder)), after);
    EXPECT_EQ(app.last_save_dir, folder);
  }

  testing::ScratchDir scratch;
  QuibApp app;
  test::RecordingDialogs dialogs;
};

TEST_P(SaveMenuAtomic, AFullDiskKeepsTheEarlierFileWhole) {
  testing::TmpfsMount disk(scratch / "disk", 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << disk.error();
  const fs::path folder = scratch / "disk" / "art";
  fs::create_directory(folder);
  // Room for less than half the new file.
  expect_refused_save_keeps_everything(
      folder, ENOSPC, [&](std::size_t new_size) { disk.fill_leaving(new_size / 2); }, [&] { disk.empty(); });
}

TEST_P(SaveMenuAtomic, AFileSizeLimitKeepsTheEarlierFileWhole) {
  const fs::path folder = scratch / "art";
  fs::create_directory(folder);
  std::optional<testing::FileSizeLimit> limit;
  expect_refused_save_keeps_everything(
      folder, EFBIG,
      [&](std::size_t new_size) {
        limit.emplace(new_size / 2);
        ASSERT_TRUE(limit->ok());
      },
      [&] { limit.reset(); });
}

TEST_P(SaveMenuAtomic, AKillMidSaveLeavesTheEarlierOrTheNewFileWhole) {
  struct Step {
    AtomicWriteStep step;
    const char* name;
    int version_after;  // what the next reader finds
  };
  const Step steps[] = {
      {AtomicWriteStep::HalfWritten, "half written", 0},
      {AtomicWriteStep::DataSynced, "written and synced", 0},
      {AtomicWriteStep::Renamed, "renamed", 1},
  };
  Bytes versions[2];
  for (int v = 0; v < 2; ++v) {
    const fs::path probe = scratch / fmt::format("version{}", v);
    fs::create_directory(probe);
    ASSERT_EQ(save(v, probe).rfind("Saved ", 0), 0u) << app.status;
    versions[v] = testing::read_file(file_in(probe));
  }
  for (const Step& step : steps) {
    SCOPED_TRACE(fmt::format("killed when {}", step.name));
    const fs::path folder = scratch / fmt::format("killed_{}", static_cast<int>(step.step));
    fs::create_directory(folder);
    ASSERT_EQ(save(0, folder).rfind("Saved ", 0), 0u) << app.status;

    ASSERT_TRUE(testing::save_killed_at(step.step, [&] { save(1, folder); }));
    EXPECT_EQ(testing::read_file(file_in(folder)), versions[step.version_after]);
    // A temporary the kill left is never read, and the next save of the file takes it away.
    ASSERT_EQ(save(0, folder).rfind("Saved ", 0), 0u) << app.status;
    EXPECT_EQ(testing::read_file(file_in(folder)), versions[0]);
    EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{GetParam().file_name});
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, SaveMenuAtomic, ::testing::ValuesIn(EXPORTS), [](const auto& info) {
  std::string name = info.param.name;
  std::erase(name, '-');
  return name;
});

}  // namespace
}  // namespace quib
