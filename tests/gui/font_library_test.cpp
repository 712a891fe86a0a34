/*
 * Tests font sizing and loading for the interface: the text sizes derived from the tool-window
 * font size, an atlas rastered at the zoomed pixel size, block and shade glyph coverage in every
 * face, and the fontconfig lookup of both DejaVu faces. It also covers the status message when a
 * face is missing. These tests need the DejaVu fonts installed on the machine that runs them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <algorithm>

#include "imgui_harness.h"
#include "quibgui/views/font_library.h"
#include "quibgui/views/text_style.h"

namespace quib {
namespace {

struct TextSizeCase {
  float font_size;
  TextStyleSizes expected;
};

// At a base of 14 the sizes are base+6, base, base, base-1, base-2, giving {20, 14, 14, 13, 12}. A
// base of 40 gives the same sizes as 26, and a base of 2 the same as 11, so the base is held
// between 11 and 26.
TEST(FloatingTextSizes, FollowTheToolWindowFontSize) {
  const TextSizeCase cases[] = {
      {14.0f, {20.0f, 14.0f, 14.0f, 13.0f, 12.0f}},
      {26.0f, {32.0f, 26.0f, 26.0f, 25.0f, 24.0f}},
      {11.0f, {17.0f, 11.0f, 11.0f, 10.0f, 9.0f}},
      {40.0f, {32.0f, 26.0f, 26.0f, 25.0f, 24.0f}},
      {2.0f, {17.0f, 11.0f, 11.0f, 10.0f, 9.0f}},
  };
  for (const TextSizeCase& c : cases) EXPECT_EQ(floating_text_sizes(c.font_size), c.expected) << c.font_size;
}

// Every needed font must come out at round(points × zoom) pixels, e.g. 14 points at 1.5 gives 21.
// needs_rebuild stays false only while both the zoom and the font size match the last build.
TEST(FontLibrary, RastersEverySizeAtTheZoomedPixelSize) {
  testing::ImGuiHarness ui;
  // An empty body is enough, because frame() rebuilds the atlas before NewFrame.
  ui.frame([] {}, 1.5f, 26.0f);
  for (const FontSize& size : fonts_needed(26.0f)) {
    const ImFont* font = ui.fonts.get(size);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FontSize, std::round(size.points * 1.5f)) << size.points;
  }
  EXPECT_FALSE(ui.fonts.needs_rebuild(1.5f, 26.0f));
  EXPECT_TRUE(ui.fonts.needs_rebuild(1.0f, 26.0f));
  EXPECT_TRUE(ui.fonts.needs_rebuild(1.5f, 20.0f));
}

// FindGlyphNoFallback returns null for a missing glyph instead of the fallback glyph, so a face
// without one of these characters fails here.
TEST(FontLibrary, EveryFontDrawsTheBlockAndShadeGlyphs) {
  testing::ImGuiHarness ui;
  ui.frame([] {});
  // █ ▀ ▄ ▌ ▐ ░ ▒ ▓ ▬ · ■ and the degree sign of the sampling report.
  const ImWchar glyphs[] = {0x2588, 0x2580, 0x2584, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x25AC, 0x00B7, 0x25A0, 0x00B0};
  for (const FontSize& size : fonts_needed(14.0f)) {
    const ImFont* font = ui.fonts.get(size);
    for (ImWchar c : glyphs) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c << " at " << size.points;
  }
}

TEST(FontLibrary, FontconfigFindsBothDejaVuFaces) {
  const std::filesystem::path proportional = default_proportional_font_path();
  const std::filesystem::path monospace = default_monospace_font_path();
  EXPECT_EQ(proportional.filename(), "DejaVuSans.ttf");
  EXPECT_EQ(monospace.filename(), "DejaVuSansMono.ttf");
  EXPECT_TRUE(std::filesystem::exists(proportional));
  EXPECT_EQ(missing_fonts_message(proportional, monospace), std::nullopt);
}

// An empty path marks a missing face. The message names each missing face, joins both with "and",
// and ends with the same install hint.
TEST(FontLibrary, AMissingFaceIsNamedOnTheStatusLine) {
  const struct {
    std::string proportional, monospace, names;
  } cases[] = {{"", "", "DejaVu Sans and DejaVu Sans Mono"}, {"", "/m.ttf", "DejaVu Sans"}, {"/p.ttf", "", "DejaVu Sans Mono"}};
  for (const auto& c : cases) {
    const std::optional<std::string> message = missing_fonts_message(c.proportional, c.monospace);
    ASSERT_TRUE(message) << c.names;
    EXPECT_EQ(*message, "Interface font not found: " + c.names +
                            " with block and shade glyphs (Debian: fonts-dejavu-core). Using the built-in font.");
  }
}

}  // namespace
}  // namespace quib
