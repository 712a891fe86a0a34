#pragma once
// The window program's command line: an image to open at start (as a desktop entry's %f passes
// it), or --help and --version.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quib {

struct StartupCommand {
  std::optional<std::filesystem::path> image;  // opened as Load Image opens it
  // Set when the program should print `text` and end with `exit_status` instead of opening a window.
  std::optional<int> exit_status;
  std::string text;
};

// Parses the arguments after the program name. "--" ends the options, so a file named "-x" opens.
StartupCommand parse_startup_arguments(std::span<const std::string> args);

}  // namespace quib
