/*
 * Tests render_preview_from_rgba, which turns an RGBA byte buffer into a PreviewGrid of character
 * codes and palette indices for one output profile. Small helpers build settings from a profile
 * and a mode, make one-colour images, and compare two grids cell by cell. The tests check several
 * things: unusable input falls back to mock_preview, and every cell's RGBA matches its palette
 * indices. They check the exact cells for solid and checkered images, the codes and backgrounds
 * each output allows, and that a custom font is kept only in XbinFont mode. The last tests check
 * that the grid does not change with the thread count or with reuse of the colour memo, passed as
 * the trailing {threads, reuse} argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "bench/synthetic_image.h"
#include "quibcore/color/palette.h"
#include "quibcore/convert/converter.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/preview_grid.h"

namespace quib {
namespace {

// Starts from the settings_for_profile() defaults, which take no profile, then sets the mode and
// the two colour flags from the profile. Because color_mode holds a single value, at most one of
// use_ice and use_ansi_256 ends up true.
ConversionSettings settings_for(const OutputProfile& profile, ConversionMode mode) {
  ConversionSettings settings = settings_for_profile();
  settings.mode = mode;
  settings.use_ice = profile.color_mode == COLOR_MODE_ICE;
  settings.use_ansi_256 = profile.color_mode == COLOR_MODE_ANSI_256;
  return settings;
}

// Builds w * h opaque pixels, four bytes each, so a 4 x 4 image is 64 bytes; a zero width or
// height gives an empty vector.
std::vector<std::uint8_t> uniform_image(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g,
                                        std::uint8_t b) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < w * h; ++i) {
    bytes.insert(bytes.end(), {r, g, b, 255});
  }
  return bytes;
}

// The ASSERTs return only from this helper, so the caller keeps running after a mismatch. The
// failure message names the cell as column i % width and row i / width; for example, i = 85 on an
// 80-wide grid is cell 5, 1.
void expect_same_grid(const PreviewGrid& a, const PreviewGrid& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.mode4, b.mode4);
  ASSERT_EQ(a.cells.size(), b.cells.size());
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    ASSERT_EQ(a.cells[i], b.cells[i]) << "cell " << i % a.width << ", " << i / a.width;
  }
}

// Every case must give exactly the profile's mock preview. The cases are a zero dimension, a
// buffer of 63 bytes where 4 x 4 pixels need 64, and a width of 2^62. With that width, 2^62 x 8
// pixels x 4 bytes does not fit a 64-bit size_t, so a wrapped byte count must not pass as a valid
// size.
TEST(RenderPreview, UnusableInputGivesTheMockPreview) {
  const auto pixels = uniform_image(4, 4, 10, 20, 30);
  const struct {
    const char* name;
    std::size_t width;
    std::size_t height;
    std::size_t bytes;
  } cases[] = {
      {"zero width", 0, 4, pixels.size()},
      {"zero height", 4, 0, pixels.size()},
      {"one byte short", 4, 4, pixels.size() - 1},
      {"size overflows", std::size_t{1} << 62, 8, pixels.size()},
  };
  for (const auto& c : cases) {
    for (const OutputProfile& profile : OUTPUT_PROFILES) {
      SCOPED_TRACE(testing::Message() << c.name << " " << profile.label);
      // first(c.bytes) trims the span only in the "one byte short" case; the other cases pass all
      // 64 bytes with dimensions that do not match them.
      const PreviewGrid grid = render_preview_from_rgba(profile, settings_for(profile, ConversionMode::GeometricScan),
                                                        c.width, c.height,
                                                        std::span(pixels).first(c.bytes), nullptr);
      expect_same_grid(grid, mock_preview(profile));
    }
  }
}

TEST(RenderPreview, GridSizeAndColoursOfEveryCell) {
  // The 3 x 3 image is far smaller than the default grid, so most cells cover less than one pixel.
  const auto pixels = synthetic::make_photo_like_image(3, 3);
  for (const OutputProfile& profile : OUTPUT_PROFILES) {
    for (ConversionMode mode : {ConversionMode::GeometricScan, ConversionMode::CoverageRamp,
                                ConversionMode::ReservedMode3}) {
      SCOPED_TRACE(testing::Message() << profile.label << " mode " << static_cast<int>(mode));
      const PreviewGrid grid = render_preview_from_rgba(profile, settings_for(profile, mode), 3, 3, pixels, nullptr);
      // 80 x 40 comes from the defaults of settings_for_profile, whatever the image size.
      EXPECT_EQ(grid.width, 80u);
      EXPECT_EQ(grid.height, 40u);
      ASSERT_EQ(grid.cells.size(), 80u * 40u);
      // None of these three modes is XbinFont, so mode4 stays false.
      EXPECT_FALSE(grid.mode4);
      const Palette& palette = palette_for_profile(profile.color_mode);
      for (const PreviewCell& cell : grid.cells) {
        PreviewCell synced = cell;
        // sync_preview_cell_colors rewrites fg and bg from the indices, so the cell must be
        // unchanged if the converter already filled them from the same palette.
        sync_preview_cell_colors(synced, palette);
        ASSERT_EQ(cell, synced) << "colours are the palette colours of the indices";
      }
    }
  }
}

TEST(RenderPreview, SolidBrightImageOnDosAnsi) {
  // One colour, 255, 255, 85, which the cell checks below expect as palette index 14 on this
  // output.
  const auto pixels = uniform_image(16, 32, 255, 255, 85);
  const OutputProfile& dos = OUTPUT_PROFILES[PROFILE_DOS_ANSI];
  ConversionSettings settings = settings_for(dos, ConversionMode::GeometricScan);
  // Two columns on a 16 x 32 image give a 2 x 2 grid, hence the four cells.
  settings.columns = 2;
  const PreviewGrid grid = render_preview_from_rgba(dos, settings, 16, 32, pixels, nullptr);
  ASSERT_EQ(grid.cells.size(), 4u);
  for (const PreviewCell& cell : grid.cells) {
    // A solid cell takes the full-block code 0xDB with background index 0.
    EXPECT_EQ(cell.code, 0xDB);
    EXPECT_EQ(cell.fg_index, 14);
    EXPECT_EQ(cell.bg_index, 0);
    EXPECT_EQ(cell.fg, (CellRgba{255, 255, 85, 255}));
    EXPECT_EQ(cell.bg, (CellRgba{0, 0, 0, 255}));
  }
}

TEST(RenderPreview, InterlacedModeSeesOnlyTheEvenChecker) {
  // Even pixels green, odd pixels red: Mode 3 draws solid green, Mode 2 does not.
  std::vector<std::uint8_t> pixels;
  // (x + y) % 2 makes a checkerboard, so each cell holds equal numbers of green (0, 170, 0) and
  // red (170, 0, 0) pixels.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool even = (x + y) % 2 == 0;
      pixels.insert(pixels.end(), {std::uint8_t(even ? 0 : 170), std::uint8_t(even ? 170 : 0), 0, 255});
    }
  }
  const OutputProfile& ice = OUTPUT_PROFILES[PROFILE_ICE_ANSI];
  ConversionSettings settings = settings_for(ice, ConversionMode::ReservedMode3);
  settings.columns = 2;
  // ReservedMode3 averages only the even-parity pixels, so every cell is solid index 2.
  const PreviewGrid sparse = render_preview_from_rgba(ice, settings, 16, 32, pixels, nullptr);
  for (const PreviewCell& cell : sparse.cells) {
    EXPECT_EQ(cell.code, 0xDB);
    EXPECT_EQ(cell.fg_index, 2);
  }
  // CoverageRamp averages both parities, so the first cell's foreground is something other than
  // pure green.
  settings.mode = ConversionMode::CoverageRamp;
  const PreviewGrid plain = render_preview_from_rgba(ice, settings, 16, 32, pixels, nullptr);
  EXPECT_NE(plain.cells[0].fg_index, 2);
}

TEST(RenderPreview, RepertoireAndBackgroundsPerOutput) {
  const auto pixels = synthetic::make_photo_like_image(320, 180);
  // The codes GeometricScan may emit; CoverageRamp allows space, full block, two shades and every
  // code in TOON_SHADES.
  const std::set<std::uint8_t> mode1{0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
  std::set<std::uint8_t> ramp{0x20, 0xDB, 0xB0, 0xB2};
  for (const CoverageRampEntry& e : ramp_entries::TOON_SHADES) {
    ramp.insert(e.code);
  }
  for (const OutputProfile& profile : OUTPUT_PROFILES) {
    for (ConversionMode mode : {ConversionMode::GeometricScan, ConversionMode::CoverageRamp}) {
      SCOPED_TRACE(testing::Message() << profile.label << " mode " << static_cast<int>(mode));
      const PreviewGrid grid = render_preview_from_rgba(profile, settings_for(profile, mode), 320, 180, pixels, nullptr);
      const std::set<std::uint8_t>& allowed = mode == ConversionMode::GeometricScan ? mode1 : ramp;
      const std::size_t palette_size = palette_for_profile(profile.color_mode).size();
      for (const PreviewCell& cell : grid.cells) {
        ASSERT_TRUE(allowed.count(cell.code)) << int(cell.code);
        ASSERT_LT(cell.fg_index, palette_size);
        // On blink outputs the background must stay in the low eight indices.
        if (profile.color_mode == COLOR_MODE_DOS_BLINK) {
          ASSERT_LT(cell.bg_index, 8) << "blink outputs never show a bright background";
        }
        // The normalised forms: a space carries foreground 0, and a full block carries background
        // 0.
        if (cell.code == 0x20) {
          ASSERT_EQ(cell.fg_index, 0);
        }
        if (cell.code == 0xDB) {
          ASSERT_EQ(cell.bg_index, 0);
        }
      }
    }
  }
}

TEST(RenderPreview, FontMatchingKeepsTheFontAndOtherModesDropIt) {
  const auto pixels = uniform_image(8, 8, 0, 0, 170);
  const OutputProfile& xbin = OUTPUT_PROFILES[PROFILE_XBIN];
  // A default-constructed FontBank; only its identity is compared.
  const auto font = std::make_shared<const FontBank>();
  {
    const PreviewGrid mode4 =
        render_preview_from_rgba(xbin, settings_for(xbin, ConversionMode::XbinFont), 8, 8, pixels, font);
    // In XbinFont mode the grid holds the very font pointer passed in.
    EXPECT_EQ(mode4.custom_font, font);
    EXPECT_TRUE(mode4.mode4);
  }
  for (ConversionMode mode : {ConversionMode::GeometricScan, ConversionMode::CoverageRamp,
                              ConversionMode::ReservedMode3}) {
    const PreviewGrid grid = render_preview_from_rgba(xbin, settings_for(xbin, mode), 8, 8, pixels, font);
    // Every other mode drops the font and leaves mode4 false.
    EXPECT_EQ(grid.custom_font, nullptr);
    EXPECT_FALSE(grid.mode4);
  }
  // All grids are gone by here, so any count above 1 means the converter kept a copy of the font.
  EXPECT_EQ(font.use_count(), 1) << "the converter keeps no share of a font it does not use";
}

// Calls check(settings) with the profile's settings for each of `modes` at every scan resolution.
template <class Check>
void for_each_mode_and_resolution(const OutputProfile& profile, std::initializer_list<ConversionMode> modes,
                                  Check check) {
  for (ConversionMode mode : modes) {
    for (ScanResolution resolution : {ScanResolution::Block4x8Sample2x2, ScanResolution::Block8x16Sample4x4,
                                      ScanResolution::AdaptiveMixed}) {
      SCOPED_TRACE(testing::Message() << profile.label << " mode " << static_cast<int>(mode) << " resolution "
                                      << static_cast<int>(resolution));
      // A fresh copy for each combination, so check may change its settings without affecting the
      // next call.
      ConversionSettings settings = settings_for(profile, mode);
      settings.geometric_scan.scan_resolution = resolution;
      check(settings);
    }
  }
}

TEST(RenderPreview, SameGridOnEveryRunAndThreadCount) {
  const auto pixels = synthetic::make_photo_like_image(240, 150);
  // One profile per palette kind: DOS, iCE and 256 colours.
  for (std::size_t index : {PROFILE_DOS_ANSI, PROFILE_ICE_ANSI, PROFILE_ANSI_256}) {
    const OutputProfile& profile = OUTPUT_PROFILES[index];
    for_each_mode_and_resolution(
        profile, {ConversionMode::GeometricScan, ConversionMode::CoverageRamp, ConversionMode::ReservedMode3},
        [&](ConversionSettings settings) {
          settings.geometric_scan.color_metric = ColorMetric::Oklab;
          settings.columns = 60;
          // The one-thread result is the reference. The loop then repeats one thread, checking
          // that two runs agree, and tries two and four threads.
          const PreviewGrid reference = render_preview_from_rgba(profile, settings, 240, 150, pixels, nullptr, {1});
          for (unsigned threads : {1u, 2u, 4u}) {
            expect_same_grid(render_preview_from_rgba(profile, settings, 240, 150, pixels, nullptr, {threads}),
                             reference);
          }
        });
  }
}

TEST(RenderPreview, EveryModeAndProfileIsTheSameOnAnyThreadCount) {
  // A crop-sized odd image: cells of uneven widths, rows shared between cells. Each profile takes
  // a different metric, so the kept colour memo changes between conversions too.
  const auto pixels = synthetic::make_photo_like_image(157, 91);
  // Indexed by profile position, so this array needs one metric for each entry of OUTPUT_PROFILES.
  const ColorMetric metrics[] = {ColorMetric::None,    ColorMetric::Ciede2000, ColorMetric::Oklab,
                                 ColorMetric::Redmean, ColorMetric::Cie94,     ColorMetric::Luma};
  for (std::size_t index = 0; index < OUTPUT_PROFILES.size(); ++index) {
    const OutputProfile& profile = OUTPUT_PROFILES[index];
    for_each_mode_and_resolution(
        profile,
        {ConversionMode::GeometricScan, ConversionMode::CoverageRamp, ConversionMode::ReservedMode3,
         ConversionMode::XbinFont},
        [&](ConversionSettings settings) {
          settings.geometric_scan.color_metric = metrics[index];
          // Narrow cells (4 pixels) and wide ones (52 pixels), which are averaged differently.
          for (std::uint64_t columns : {37u, 3u}) {
            settings.columns = columns;
            // One thread and a fresh memo: the plain walk the others must repeat.
            const PreviewGrid reference =
                render_preview_from_rgba(profile, settings, 157, 91, pixels, nullptr, {1, false});
            // The grid width must equal the requested column count in both cases.
            ASSERT_EQ(reference.width, columns);
            for (unsigned threads : {2u, 4u}) {
              expect_same_grid(
                  render_preview_from_rgba(profile, settings, 157, 91, pixels, nullptr, {threads, false}), reference);
            }
            // With reuse on, even the one-thread run must match, so the memo kept from earlier
            // conversions must not change any cell.
            for (unsigned threads : {1u, 2u, 4u}) {
              expect_same_grid(
                  render_preview_from_rgba(profile, settings, 157, 91, pixels, nullptr, {threads, true}), reference);
            }
          }
        });
  }
}

}  // namespace
}  // namespace quib
