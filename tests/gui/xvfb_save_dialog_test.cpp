// The Save popup of the real program through the real GTK save dialog: Alt+S, Save ANSI, a path
// typed into the dialog's name field; the file holds exactly what the ANSI writer makes of the
// image's conversion.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Ours before X11's, whose macros (None, Status) would clash with our names.
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/image/image_decode.h"
#include "quibapp/shell/render_worker.h"
#include "quibapp/shell/save_actions.h"
#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

std::vector<char> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the program's first render of the image, saved as ANSI, must contain: the same job with the
// start-up settings and profile, written by the same writer.
std::optional<std::vector<char>> expected_ansi(const std::filesystem::path& image, const std::filesystem::path& out) {
  Result<RgbaImage> decoded = decode_image(image);
  if (!decoded) return std::nullopt;
  RenderRequest request;
  request.label = "expected";
  request.settings = settings_for_profile();
  request.profile = current_profile(DEFAULT_PROFILE_INDEX);
  request.width = decoded.value().width;
  request.height = decoded.value().height;
  request.source_rgba = std::make_shared<const PixelBytes>(std::move(decoded.value().rgba));
  request.job_id = 1;
  std::optional<RenderJobResult> result =
      default_render_job()(std::move(request), [](const std::string&) { return true; });
  if (!result || !write_ansi16_file(result->grid, out)) return std::nullopt;
  return file_bytes(out);
}

TEST(XvfbSaveDialog, SaveAnsiWritesTheConvertedImageWhereTheDialogSays) {
  HeadlessLayout headless;
  const std::optional<Point> image_menu = headless.item(testing::find_window("top_bar"), {"Image", "Image"});
  const std::optional<Point> load_image = headless.menu_item("Image", {"Load Image"});
  // The save buttons are enabled only with an image; the popup's layout does not depend on it.
  headless.app.source_rgba = std::make_shared<const PixelBytes>(4, 0);
  headless.app.source_size = ImageSize{1, 1};
  headless.ui.tap_key(headless.app, 'S', true);
  const std::optional<Point> save_ansi =
      headless.item(testing::top_popup_window(), {static_cast<int>(OutputFormat::Ansi), "Save ANSI"});
  ASSERT_TRUE(image_menu && load_image && save_ansi) << "the menus were not found in-process";

  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "quib_xvfb_save";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path image = write_test_bmp("quib_xvfb_save_source.bmp");
  const std::filesystem::path saved = dir / "typed_name.ans";
  const std::optional<std::vector<char>> expected = expected_ansi(image, dir / "expected.ans");
  ASSERT_TRUE(expected && !expected->empty()) << "the expected bytes could not be made in-process";

  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  std::string why;
  ASSERT_TRUE(load_image_through_dialog(*running, *image_menu, *load_image, image, why)) << why;
  // The first render has finished once the status line rests.
  const int status_y0 = status_bar_top(*running);
  const Shot loaded = settled(*running, status_y0, running->h);

  XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
  const int px0 = save_ansi->x - 12, py0 = save_ansi->y - 6, px1 = save_ansi->x + 12, py1 = save_ansi->y + 6;
  const Shot no_popup = running->shot(px0, py0, px1, py1);
  const auto popup_drawn = [&] { return running->shot(px0, py0, px1, py1).changed(no_popup, px0, py0, px1, py1) > 0; };
  ASSERT_TRUE(hold_key_until(d, XK_s, XK_Alt_L, popup_drawn)) << "Alt+S did not open the save popup";
  running->click(save_ansi->x, save_ansi->y);
  ASSERT_TRUE(wait_for_dialog(*running, "Save")) << "the Save dialog did not appear";
  // The name field holds the proposed name; replace all of it with a whole path.
  tap_key(*running, XK_a, true);
  type_text(d, saved.string());
  confirm_dialog(*running, "Save");

  const bool written = wait_until(
      [&] { return std::filesystem::exists(saved) && file_bytes(saved).size() == expected->size(); },
      std::chrono::seconds(20));
  if (!written) Shot(d, 0, 0, 1920, 1080).save_ppm(artefact_path("save_dialog_failed.ppm"));
  ASSERT_TRUE(written) << "no file of the expected size at " << saved << " (see "
                       << artefact_path("save_dialog_failed.ppm") << ")";
  EXPECT_TRUE(file_bytes(saved) == *expected) << "the saved file differs from the writer's bytes";
  EXPECT_TRUE(wait_until([&] { return status_changed(*running, loaded); }, std::chrono::seconds(10)))
      << "the status line did not report the save";
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib
