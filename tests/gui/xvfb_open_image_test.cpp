// The real program given an image on its command line, as the desktop entry starts it: the source
// pane shows the image without any menu being touched.

#include <gtest/gtest.h>

#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

TEST(XvfbOpenImage, AnImageNamedOnTheCommandLineShowsInTheSourcePane) {
  const std::filesystem::path image = write_test_bmp("quib_xvfb_command_line.bmp");
  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure, {image.string()});
  ASSERT_TRUE(running) << failure;
  // Without an image the pane is the raised surface with its message; the 8 x 8 gradient, fitted to
  // the pane, covers it.
  const bool shown = wait_until(
      [&] {
        const Shot s = running->shot();
        return s.valid() && s.count(SURFACE, 20, 100, 300, 300) < 280 * 200 / 10;
      },
      std::chrono::seconds(30));
  if (!shown) save_artefact(running->shot(), 0, 0, running->w, running->h, "command_line_image_not_shown.png");
  EXPECT_TRUE(shown) << "the source pane does not show the image given on the command line";
}

}  // namespace
}  // namespace quib
