// Where an installed program keeps its settings: the XDG base directory rules, with the account's
// home folder when HOME is missing.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "quibapp/settings_files/settings_folder.h"

namespace quib {
namespace {

TEST(InstalledSettingsFolder, FollowsXdgConfigHomeElseTheHomeFolder) {
  struct Case {
    const char* xdg_config_home;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/cfg", "/home/ada", "/cfg/quibsolvanta"},
      {"/cfg/", "/home/ada", "/cfg/quibsolvanta"},
      {nullptr, "/home/ada", "/home/ada/.config/quibsolvanta"},
      {"", "/home/ada", "/home/ada/.config/quibsolvanta"},
      // The XDG base directory rules call a relative XDG_CONFIG_HOME invalid, so it is ignored.
      {"cfg", "/home/ada", "/home/ada/.config/quibsolvanta"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installed_settings_folder(c.xdg_config_home, c.home).lexically_normal(),
              std::filesystem::path(c.expected))
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)");
  }
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(installed_settings_folder(nullptr, nullptr),
            std::filesystem::path(account->pw_dir) / ".config" / "quibsolvanta");
  EXPECT_EQ(installed_settings_folder(nullptr, ""), installed_settings_folder(nullptr, nullptr));
}

}  // namespace
}  // namespace quib
