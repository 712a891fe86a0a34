/*
 * Tests replace_file_bytes, which writes bytes to a path as a whole new file. names_in lists a
 * folder's entries in sorted order. The tests use it to check that a success leaves only the
 * target file, and that a failure leaves no extra file, whether the target is a folder or its
 * parent is missing.
 */
#include "quibcli/replace_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"

namespace quib {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, ReplacesTheWholeFile) {
  testing::ScratchDir dir;
  testing::write_file(dir / "art.ans", "a much longer earlier file");
  const testing::Bytes bytes{1, 2, 3};
  ASSERT_TRUE(replace_file_bytes(dir / "art.ans", bytes).has_value());
  EXPECT_EQ(testing::read_file(dir / "art.ans"), bytes);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"art.ans"});
}

TEST(ReplaceFile, AFailureLeavesTheFolderAsItWas) {
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "taken" / "inside");
  const testing::Bytes bytes{1, 2, 3};

  // A path that names a non-empty folder must fail with a message and leave the folder's content
  // in place.
  const Status onto_folder = replace_file_bytes(dir / "taken", bytes);
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_FALSE(onto_folder.error().empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));

  const Status no_parent = replace_file_bytes(dir / "missing" / "art.ans", bytes);
  ASSERT_FALSE(no_parent.has_value());
  // A missing parent folder fails with the system's error text.
  EXPECT_EQ(no_parent.error(), "No such file or directory");

  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"}) << "no temporary file stays";
}

}  // namespace
}  // namespace quib
