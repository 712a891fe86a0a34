// A thousand render jobs with random settings, selections and fonts through the application's own
// frames and the real render worker: none crashes, each shows the grid a direct render of the same
// request makes, and resident memory stays where it was after the first twenty.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "imgui_harness.h"
#include "quibcore/convert/coverage_ramp_settings.h"
#include "quibcore/convert/render_style.h"
#include "quibcore/model/output_target.h"
#include "quibcore/postrender/post_render_settings.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibapp/shell/quib_app.h"
#include "quibapp/shell/render_worker.h"

namespace quib {
namespace {

constexpr int JOBS = 1000;
constexpr int WARM_UP_JOBS = 20;
constexpr std::uint32_t WIDTH = 40, HEIGHT = 30;

// Resident memory once the allocator has handed its free pages back: what the jobs hold, not how
// the allocator's arenas happen to be cut up after two threads' interleaved frees.
std::size_t resident_bytes() {
  ::malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

template <class Enum>
Enum pick(std::mt19937& rng, int count) {
  return static_cast<Enum>(std::uniform_int_distribution<int>(0, count - 1)(rng));
}

template <class Container>
const auto& pick_of(std::mt19937& rng, const Container& items) {
  return items[std::uniform_int_distribution<std::size_t>(0, std::size(items) - 1)(rng)];
}

ConversionSettings random_settings(std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto coin = [&] { return unit(rng) < 0.5f; };
  ConversionSettings s = settings_for_profile();
  s.mode = pick<ConversionMode>(rng, 4);
  s.columns = std::uniform_int_distribution<std::uint64_t>(1, 12)(rng);
  s.auto_rows = coin();
  s.rows = std::uniform_int_distribution<std::uint64_t>(1, 12)(rng);
  s.geometric_scan.scan_resolution = pick<ScanResolution>(rng, 3);
  s.geometric_scan.color_metric = pick<ColorMetric>(rng, COLOR_METRIC_COUNT);
  s.geometric_scan.edge_mode = pick<EdgeMode>(rng, 4);
  s.geometric_scan.edge_outline_strength = unit(rng);
  s.geometric_scan.monochrome = unit(rng) < 0.1f;
  s.geometric_scan.palette_boost = 0.5f + unit(rng);
  s.pre_render_colors.brightness = unit(rng) * 0.6f - 0.3f;
  s.pre_render_colors.contrast = 0.5f + unit(rng);
  s.pre_render_colors.gamma = 0.5f + unit(rng) * 1.5f;
  s.pre_render_colors.saturation = unit(rng) * 2.0f;
  s.pre_render_colors.hue_rotate_deg = unit(rng) * 360.0f;
  s.pre_render_colors.invert = coin();
  s.pre_render_colors.histogram_equalization = unit(rng) < 0.2f;
  s.pre_render_colors.clahe_strength = unit(rng) < 0.2f ? unit(rng) : 0.0f;
  s.pre_render_effects = pre_render_effects_settings_from_preset(pick_of(rng, builtin_effect_presets()).key);
  s.coverage_ramp = coverage_ramp_settings_from_preset(pick_of(rng, COVERAGE_RAMP_PRESETS).entries);
  s.render_style = pick_of(rng, RENDER_STYLE_PRESETS).settings;
  s.post_render = pick_of(rng, POST_RENDER_PRESETS).settings;
  return s;
}

TEST(RenderSoak, AThousandRandomJobsShowTheirDirectRendersInFlatMemory) {
  testing::ImGuiHarness ui;
  QuibApp app(QuibAppStartup{{}, std::nullopt, default_render_job()});
  std::mt19937 rng(20261217);
  PixelBytes picture(std::size_t{WIDTH} * HEIGHT * 4);
  for (std::uint8_t& byte : picture) byte = static_cast<std::uint8_t>(rng());
  app.source_rgba = std::make_shared<const PixelBytes>(std::move(picture));
  app.source_size = ImageSize{WIDTH, HEIGHT};
  auto font = std::make_shared<FontBank>();
  for (std::uint8_t& row : *font) row = static_cast<std::uint8_t>(rng());
  const SharedFontBank custom_font = font;
  ui.app_frame(app);

  // Runs the job the application's state asks for to its end, through frames as the program does.
  const auto run_job = [&] {
    ui.app_frame(app);  // Mode 4 takes the XBIN profile here, as in the program
    app.queue_render_job("Soak");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.render_busy && std::chrono::steady_clock::now() < deadline) {
      ui.app_frame(app);
      if (app.render_busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return !app.render_busy;
  };

  // The tables built once on first use (per palette and metric, the Mode 4 candidates) and the
  // allocator's pools of both threads belong to the process, not to a job: fill them first.
  for (int mode = 0; mode < 4; ++mode)
    for (int metric = 0; metric < COLOR_METRIC_COUNT; ++metric)
      for (std::size_t profile = 0; profile < OUTPUT_PROFILE_COUNT; ++profile) {
        app.settings = settings_for_profile();
        app.settings.mode = static_cast<ConversionMode>(mode);
        app.settings.columns = 12;
        app.settings.geometric_scan.color_metric = static_cast<ColorMetric>(metric);
        set_output_profile(app.settings, app.output_profile_index, profile);
        app.custom_font = metric % 2 == 0 ? custom_font : nullptr;
        ASSERT_TRUE(run_job()) << "a warm-up job never finished";
      }

  const auto start = std::chrono::steady_clock::now();
  std::size_t warm_resident = 0;
  for (int job = 0; job < JOBS; ++job) {
    SCOPED_TRACE(::testing::Message() << "job " << job);
    app.settings = random_settings(rng);
    set_output_profile(app.settings, app.output_profile_index,
                       std::uniform_int_distribution<std::size_t>(0, OUTPUT_PROFILE_COUNT - 1)(rng));
    app.custom_font = rng() % 4 == 0 ? custom_font : nullptr;
    app.selection.reset();
    if (rng() % 3 == 0) {
      const float x0 = static_cast<float>(rng() % WIDTH), y0 = static_cast<float>(rng() % HEIGHT);
      app.selection = RectF{{x0, y0}, {x0 + 1.0f + static_cast<float>(rng() % (WIDTH - static_cast<std::uint32_t>(x0))),
                                       y0 + 1.0f + static_cast<float>(rng() % (HEIGHT - static_cast<std::uint32_t>(y0)))}};
    }
    const bool finished = run_job();

    RenderRequest request;
    request.label = "Direct";
    request.settings = app.settings;
    request.profile = current_profile(app.output_profile_index);
    request.source_rgba = app.source_rgba;
    request.custom_font = app.custom_font;
    request.selection = app.active_selection_px();
    request.width = WIDTH;
    request.height = HEIGHT;
    const std::optional<RenderJobResult> direct =
        default_render_job()(std::move(request), [](const std::string&) { return true; });
    ASSERT_TRUE(direct);

    ASSERT_TRUE(finished) << "the job never finished";
    const PreviewGrid& shown = app.preview_grid;
    ASSERT_EQ(shown.width, direct->grid.width);
    ASSERT_EQ(shown.height, direct->grid.height);
    ASSERT_EQ(shown.mode4, direct->grid.mode4);
    ASSERT_EQ(shown.custom_font, direct->grid.custom_font);
    ASSERT_TRUE(shown.cells == direct->grid.cells) << "the shown grid differs from a direct render";
    if (job + 1 == WARM_UP_JOBS) warm_resident = resident_bytes();
  }
  const std::size_t final_resident = resident_bytes();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", static_cast<int>(seconds));
  RecordProperty("resident_kib_after_warm_up", static_cast<int>(warm_resident / 1024));
  RecordProperty("resident_kib_at_end", static_cast<int>(final_resident / 1024));
  // Some slack for the allocator's own bookkeeping; keeping each job's pre-rendered image (40 x 30
  // pixels, 4800 bytes: 4.7 MB over the run) would pass it.
  EXPECT_LE(final_resident, warm_resident + 4 * 1024 * 1024)
      << "resident memory grew from " << warm_resident / 1024 << " KiB to " << final_resident / 1024 << " KiB";
}

}  // namespace
}  // namespace quib
