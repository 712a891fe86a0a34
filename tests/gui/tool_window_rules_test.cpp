/*
 * Tests of the rules behind the conversion, render-style and postrender windows, outside any
 * frame. They cover which job label a conversion change queues and how grid extents are clamped.
 * They also cover when the Mode 4 font line shows a file name, and how status lines and
 * descriptions follow a preset by its values. The Mode4FontActions fixture runs the font load and
 * revert actions on a real application state. It uses files written to a temporary directory, and
 * adds a source image where a test needs queued jobs.
 */
#include "quibapp/windows/tool_window_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quibapp/shell/quib_app.h"
#include "tool_window_test_support.h"

namespace quib {
namespace {

// An edge-outline change picks its own label whether or not anything else changed. No change on
// either side gives no job.
TEST(ConversionControlsRules, TheEdgeOutlineLabelWinsOverTheOthers) {
  struct Case {
    bool edge, other;
    std::optional<std::string_view> job;
  };
  for (const Case& c :
       {Case{false, false, std::nullopt}, Case{false, true, "Updating ANSI preview"},
        Case{true, false, "Applying conversion controls"}, Case{true, true, "Applying conversion controls"}})
    EXPECT_EQ(conversion_controls_job(c.edge, c.other), c.job) << c.edge << c.other;
}

TEST(ConversionControlsRules, GridExtentsAreClampedTo1Through500) {
  struct Case {
    std::uint64_t in, out;
    bool changed;
  };
  // The return value says whether the value moved; even UINT64_MAX comes down to 500.
  for (const Case& c : {Case{0, 1, true}, Case{1, 1, false}, Case{80, 80, false}, Case{500, 500, false},
                        Case{501, 500, true}, Case{900, 500, true}, Case{UINT64_MAX, 500, true}}) {
    std::uint64_t v = c.in;
    EXPECT_EQ(clamp_grid_extent(v), c.changed) << c.in;
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(ConversionControlsRules, TheFontLineNamesTheFileOnlyWhenItIsUtf8) {
  EXPECT_EQ(mode4_font_text(std::nullopt), "Built-in protected XBIN font");
  EXPECT_EQ(mode4_font_text(std::filesystem::path("/fonts/dir/Töpaz.fnt")), "Loaded: Töpaz.fnt");
  // This and the next two paths hold bytes that are not valid UTF-8, so the line falls back to the
  // built-in text although a path is given.
  EXPECT_EQ(mode4_font_text(std::filesystem::path("/fonts/bad\xff.fnt")), "Built-in protected XBIN font");
  EXPECT_EQ(mode4_font_text(std::filesystem::path("/fonts/over\xc0\xaf.fnt")),
            "Built-in protected XBIN font");
  EXPECT_EQ(mode4_font_text(std::filesystem::path("/fonts/cut\xe2\x96")), "Built-in protected XBIN font");
}

TEST(ConversionControlsRules, StatusLinesOfTheStartSettings) {
  ConversionSettings s = settings_for_profile();
  // With the third argument false the target reads 80x100. With it true, as below, the rows read
  // the last argument, 7.
  const auto lines = conversion_status_lines(s, current_profile(1), false, 7);
  EXPECT_EQ(lines[0], "Conversion: Mode 1 | Output: iCE ANSI | Sampling: 8x16 block / 4x4 sampling");
  EXPECT_EQ(lines[1], "Metric: None / Legacy | Outline: XDoG @ 0.35");
  EXPECT_EQ(lines[2], "Render Style: Classic Scene Clean | Postrender: Off");
  EXPECT_EQ(lines[3], "Target: 80x100 | Limit: 500 x 500");
  s.geometric_scan.edge_outline_strength = 2.0f;
  s.render_style.outline_priority = 0.5f;
  const auto loaded = conversion_status_lines(s, current_profile(4), true, 7);
  // A strength of 2.0 prints as "2" without trailing zeros, where 0.35 keeps its digits.
  EXPECT_EQ(loaded[1], "Metric: None / Legacy | Outline: XDoG @ 2");
  EXPECT_EQ(loaded[2], "Render Style: Custom | Postrender: Off");
  EXPECT_EQ(loaded[3], "Target: 80x7 | Limit: 500 x 500");
}

TEST(RenderStylesRules, DescriptionAndStatusFollowTheMatchingPreset) {
  RenderStyleSettings style = render_style_settings_from_preset("toon_face");
  EXPECT_EQ(render_style_status_line(style), "Current: Toon Face | Outline 0.90 | Split 0.88");
  EXPECT_EQ(render_style_description(style),
            "Heavy outline bias, clean shadows, and simpler readable planes for faces and figures.");
  // A difference of 0.001 in one weight is enough to lose the preset name and description. Setting
  // 0.82 back brings them back.
  style.edge_fade_bias = 0.821f;
  EXPECT_EQ(render_style_status_line(style), "Current: Custom | Outline 0.90 | Split 0.88");
  EXPECT_EQ(render_style_description(style), "Custom render-style mix based on the tutorial heuristics.");
  style.edge_fade_bias = 0.82f;
  EXPECT_EQ(render_style_status_line(style), "Current: Toon Face | Outline 0.90 | Split 0.88");
}

TEST(PostrenderRules, DescriptionAndStatusFollowTheMatchingPreset) {
  PostRenderSettings pr = post_render_settings_from_preset("off");
  EXPECT_EQ(post_render_status_line(pr), "Current: Off | Enabled: No | Contrast 0.00");
  EXPECT_EQ(post_render_description(pr), "No cell-space cleanup after conversion.");
  pr = post_render_settings_from_preset("clean_contrast");
  EXPECT_EQ(post_render_status_line(pr), "Current: Clean Contrast | Enabled: Yes | Contrast 0.20");
  // Changing one field of an enabled preset leaves it enabled but unnamed.
  pr.focus_boost = 0.3f;
  EXPECT_EQ(post_render_status_line(pr), "Current: Custom | Enabled: Yes | Contrast 0.20");
  EXPECT_EQ(post_render_description(pr), "Custom cell-space cleanup and style shaping.");
}

// The Mode 4 font actions on a real application state, with and without a source image.
struct Mode4FontActions : ::testing::Test {
  Mode4FontActions() : app(QuibAppStartup{{}, std::nullopt, test::silent_render_job()}) {
    dir = std::filesystem::path(::testing::TempDir()) / "quib_mode4_font_actions";
    std::filesystem::create_directories(dir);
  }
  std::filesystem::path write(const std::string& name, std::size_t size) {
    const std::filesystem::path p = dir / name;
    // Every byte is 0x11, so a test can tell that the bank's contents were read in.
    std::ofstream(p, std::ios::binary) << std::string(size, '\x11');
    return p;
  }
  void load_source() {
    app.source_rgba = std::make_shared<const PixelBytes>(4 * 4 * 4, 9);
    app.source_size = ImageSize{4, 4};
  }

  QuibApp app;
  std::filesystem::path dir;
};

TEST_F(Mode4FontActions, AFailedImportKeepsTheBankInUse) {
  const std::filesystem::path good = write("good.fnt", 4096);
  load_mode4_font(app, good);
  ASSERT_TRUE(app.custom_font);
  const SharedFontBank before = app.custom_font;
  // One byte over 4096 is rejected. The status names the size and the accepted formats, and the
  // earlier bank and path stay in use.
  const std::filesystem::path bad = write("bad.fnt", 4097);
  load_mode4_font(app, bad);
  EXPECT_EQ(app.status, "Failed to load Mode 4 font: " + bad.string() +
                            " is 4097 bytes. Mode 4 accepts raw 8x16 / 4096-byte font banks, XBIN files with "
                            "embedded 8x16 fonts, and ArtWorx ADF files.");
  EXPECT_EQ(app.custom_font, before);
  EXPECT_EQ(app.custom_font_path, good);
}

// Without a source, both loading and reverting only update the status and the font; the job
// counter stays at 0.
TEST_F(Mode4FontActions, LoadingWithoutASourceQueuesNothing) {
  const std::filesystem::path good = write("plain.fnt", 4096);
  load_mode4_font(app, good);
  EXPECT_EQ(app.status, "Loaded Mode 4 font: " + good.string());
  EXPECT_EQ(app.last_open_dir, dir);
  EXPECT_EQ((*app.custom_font)[0], 0x11);
  EXPECT_EQ(app.next_job_id, 0u);
  use_builtin_mode4_font(app);
  EXPECT_EQ(app.status, "Reverted Mode 4 to the built-in protected XBIN font.");
  EXPECT_FALSE(app.custom_font);
  EXPECT_FALSE(app.custom_font_path);
  EXPECT_EQ(app.next_job_id, 0u);
}

// With a source, loading and reverting each queue one job under their own label, bringing the
// counter to 2.
TEST_F(Mode4FontActions, WithASourceEachButtonQueuesItsOwnJob) {
  load_source();
  load_mode4_font(app, write("queued.fnt", 4096));
  EXPECT_EQ(app.status, "Applying custom Mode 4 font: queued.");
  use_builtin_mode4_font(app);
  EXPECT_EQ(app.status, "Reverting Mode 4 font: queued.");
  EXPECT_EQ(app.next_job_id, 2u);
}

}  // namespace
}  // namespace quib
