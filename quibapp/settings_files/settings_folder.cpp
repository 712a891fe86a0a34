/*
 * Resolves where the settings live and performs the two file operations on them.
 * default_settings_folder picks the first of three roots that applies: the QUIB_SETTINGS_DIR
 * override, the XDG folder for an installed build, or a folder under the source tree. The path
 * helpers join a file name onto whatever folder the caller passes. Writes create the folder and
 * replace the file through write_file_atomically, while start-up reads go through
 * read_file_bounded and reduce every failure to an empty optional.
 */
#include "quibapp/settings_files/settings_folder.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "quibapp/io/atomic_file.h"
#include "quibapp/io/bounded_read.h"

#ifndef QUIB_APP_SOURCE_DIR
#error "the build must define QUIB_APP_SOURCE_DIR, the application library's source folder"
#endif

#ifndef QUIB_INSTALL_LAYOUT
#error "the build must define QUIB_INSTALL_LAYOUT: 1 for an installed program, 0 for one run from its source tree"
#endif

namespace quib {

std::filesystem::path workspace_root() {
  const std::filesystem::path app_source(QUIB_APP_SOURCE_DIR);
  // The root is the single parent of QUIB_APP_SOURCE_DIR; for example, /src/quib/quibapp gives
  // /src/quib.
  const std::filesystem::path root = app_source.parent_path();
  // A bare folder name such as "quibapp" has an empty parent, which would otherwise make the
  // settings folder a relative path.
  if (!app_source.has_parent_path() || root.empty()) {
    // A build fault, not a user error: there is no folder to keep the settings in.
    std::fputs("workspace root should exist\n", stderr);
    std::abort();
  }
  return root;
}

std::filesystem::path installed_settings_folder(const char* xdg_config_home, const char* home) {
  // The base directory rules: a relative XDG_CONFIG_HOME is invalid and ignored.
  if (xdg_config_home != nullptr && std::filesystem::path(xdg_config_home).is_absolute())
    return std::filesystem::path(xdg_config_home) / INSTALLED_SETTINGS_FOLDER_NAME;
  // An unset HOME and an empty HOME both fall through to the account lookup. If that also fails,
  // home_folder stays empty and the result is the relative path .config/quibsolvanta.
  std::filesystem::path home_folder = home != nullptr ? home : "";
  if (home_folder.empty()) {
    const passwd* account = getpwuid(getuid());
    if (account != nullptr && account->pw_dir != nullptr) home_folder = account->pw_dir;
  }
  return home_folder / ".config" / INSTALLED_SETTINGS_FOLDER_NAME;
}

std::filesystem::path default_settings_folder() {
  // Tests run the real program against a folder of their own, never the developer's presets.
  if (const char* dir = std::getenv("QUIB_SETTINGS_DIR"); dir != nullptr && *dir != '\0') return dir;
  // QUIB_INSTALL_LAYOUT is fixed at build time, so each build takes only one of these two
  // branches. An empty QUIB_SETTINGS_DIR was already treated as unset above.
  if (QUIB_INSTALL_LAYOUT) return installed_settings_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return workspace_root() / SETTINGS_FOLDER_NAME;
}

std::filesystem::path ui_state_path(const std::filesystem::path& settings_folder) {
  return settings_folder / UI_STATE_FILE_NAME;
}

std::filesystem::path saved_effect_presets_path(const std::filesystem::path& settings_folder) {
  return settings_folder / SAVED_EFFECT_PRESETS_FILE_NAME;
}

Status write_settings_file(const std::filesystem::path& folder, std::string_view file_name,
                           std::string_view document) {
  std::error_code ec;
  // create_directories reports no error when the folder already exists, so every save can call it
  // unconditionally.
  std::filesystem::create_directories(folder, ec);
  if (ec) return Status::fail(fmt::format("Failed to create {}: {}", folder.string(), ec.message()));
  const std::filesystem::path file = folder / file_name;
  Status written = write_file_atomically(file, document);
  if (!written) return Status::fail(fmt::format("Failed to write {}: {}", file.string(), written.error()));
  return written;
}

std::optional<std::string> read_startup_settings_file(const std::filesystem::path& file) {
  // A missing file, an unreadable file and a file over SETTINGS_FILE_MAX_BYTES all map to nullopt,
  // and the reason is not kept.
  FileRead<std::string> read = read_file_bounded<std::string>(file, SETTINGS_FILE_MAX_BYTES);
  if (!read) return std::nullopt;
  return std::move(read.bytes);
}

}  // namespace quib
