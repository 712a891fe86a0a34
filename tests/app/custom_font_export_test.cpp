// A Mode 4 font bank loaded in the application goes with the render job to the converter and on to
// the saved files: the XBIN embeds it and the PNG is drawn with it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "quibcore/model/output_target.h"
#include "quibapp/shell/render_worker.h"
#include "quibapp/shell/save_actions.h"
#include "quibapp/windows/tool_window_rules.h"
#include "tests/app/custom_font_test_support.h"
#include "tests/app/shell_test_support.h"

namespace quib {
namespace {

namespace fs = std::filesystem;

// Writes the inverted bank to a file and loads it as a Mode 4 font, which queues a render. The
// test waits for that render, then exports an XBIN and a PNG and checks both against the bank.
TEST(CustomFontExport, ALoadedBankReachesTheRenderAndBothSavedFiles) {
  testing::ScratchDir dir;
  const FontBank bank = testing::inverted_builtin_bank();
  testing::write_file(dir / "inverted.fnt", testing::Bytes(bank.begin(), bank.end()));

  QuibApp app(QuibAppStartup{{}, std::nullopt, default_render_job()});
  RgbaImage picture{48, 64, {}};
  // Each of the 48 x 64 pixels gets channels that vary with its index i, so the picture is not one
  // flat colour; for example, i = 100 gives red 700 % 256 = 188, green 100 / 12 = 8 and blue 255 -
  // 4 * 5 = 235.
  for (std::uint32_t i = 0; i < 48 * 64; ++i)
    picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 12),
                                             static_cast<std::uint8_t>(255 - i % 48 * 5), 255});
  app.source_rgba = std::make_shared<const PixelBytes>(picture.rgba);
  app.source_size = ImageSize{48, 64};
  app.source_path = dir / "picture.png";
  app.settings.mode = ConversionMode::XbinFont;
  app.settings.columns = 6;
  set_output_profile(app.settings, app.output_profile_index, PROFILE_XBIN);

  load_mode4_font(app, dir / "inverted.fnt");
  ASSERT_EQ(app.status, "Applying custom Mode 4 font: queued.");
  // Polling hands the render's events to the app. The 60-second deadline keeps a render that never
  // finishes from hanging the test; the assertion below then fails instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (app.render_busy && std::chrono::steady_clock::now() < deadline) {
    app.poll_render_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.render_busy) << "the render never finished";
  // A Mode 4 preview grid shows that the finished render used the loaded font, so both exports
  // below start from that grid.
  ASSERT_TRUE(app.preview_grid.mode4);

  test::RecordingDialogs dialogs;
  // The dialogs' answer is the path each export saves to, as the status messages below confirm.
  dialogs.answer = dir / "art.xb";
  run_export(app, OutputFormat::Xbin, dialogs);
  EXPECT_EQ(app.status, "Saved XBIN with custom font: " + (dir / "art.xb").string());
  dialogs.answer = dir / "art.png";
  run_export(app, OutputFormat::Png, dialogs);
  EXPECT_EQ(app.status, "Saved PNG: " + (dir / "art.png").string());
  testing::expect_saved_with_bank(dir / "art.xb", dir / "art.png", bank);
}

}  // namespace
}  // namespace quib
