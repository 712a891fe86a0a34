/*
 * Parses the window program's arguments into a StartupCommand. Options are read until "--". Help
 * and version return at once with status 0 and their text. An unknown option or a second image
 * returns status 2 with a message naming the problem. Otherwise at most one image path is kept and
 * no exit status is set.
 */
#include "quibapp/shell/startup_arguments.h"

#include <fmt/format.h>

#include "quibapp/version.h"

namespace quib {
namespace {

constexpr const char* USAGE = R"(Usage: quibsolvanta [IMAGE]
Turns a PNG, JPEG, BMP, GIF or WebP image into CP437 text-mode art, with a live preview.
IMAGE is opened at start as the Load Image menu opens it.

  -h, --help     show this text
      --version  show the version
)";

StartupCommand usage_error(const std::string& message) {
  return {std::nullopt, 2, fmt::format("quibsolvanta: {}\nTry 'quibsolvanta --help' for more information.\n", message)};
}

}  // namespace

StartupCommand parse_startup_arguments(std::span<const std::string> args) {
  StartupCommand command;
  bool options_ended = false;
  for (const std::string& arg : args) {
    // A lone "-" is not an option, so it is taken as an image path.
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_ended = true;
      } else if (arg == "-h" || arg == "--help") {
        return {std::nullopt, 0, USAGE};
      } else if (arg == "--version") {
        return {std::nullopt, 0, fmt::format("quibsolvanta {}\n", quib_version())};
      } else {
        return usage_error(fmt::format("unknown option '{}'", arg));
      }
      continue;
    }
    if (command.image) return usage_error("one image at a time (the window shows one source)");
    command.image = std::filesystem::path(arg);
  }
  return command;
}

}  // namespace quib
