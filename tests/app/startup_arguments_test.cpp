// The window program's command line: the desktop entry passes one image (%f), which must arrive as
// the path to open; anything else either prints its text and ends, or is a usage error.

#include "quibapp/shell/startup_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quib {
namespace {

StartupCommand parse(const std::vector<std::string>& args) { return parse_startup_arguments(args); }

TEST(StartupArguments, OneImageIsOpenedAndOptionsPrintOrRefuse) {
  EXPECT_FALSE(parse({}).image.has_value());
  EXPECT_FALSE(parse({}).exit_status.has_value());
  EXPECT_EQ(parse({"/pics/photo.jpg"}).image, std::filesystem::path("/pics/photo.jpg"));
  EXPECT_EQ(parse({"--", "-dash.png"}).image, std::filesystem::path("-dash.png"));
  EXPECT_EQ(parse({"-"}).image, std::filesystem::path("-"));

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: quibsolvanta [IMAGE]"},
      {{"-h", "x.png"}, 0, "Usage: quibsolvanta [IMAGE]"},
      {{"--version"}, 0, "quibsolvanta 0."},
      {{"--zoom"}, 2, "unknown option '--zoom'"},
      {{"a.png", "b.png"}, 2, "one image at a time"},
  };
  for (const Case& c : cases) {
    const StartupCommand command = parse(c.args);
    ASSERT_TRUE(command.exit_status.has_value()) << c.said;
    EXPECT_EQ(*command.exit_status, c.status) << c.said;
    EXPECT_NE(command.text.find(c.said), std::string::npos) << command.text;
    EXPECT_FALSE(command.image.has_value());
  }
}

}  // namespace
}  // namespace quib
