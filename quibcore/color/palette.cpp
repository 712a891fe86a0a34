/*
 * Builds each fixed palette once, on first use, and hands one out by profile colour mode. The
 * 256-entry palette starts as the 16-entry one and then appends a 6x6x6 cube and a grey ramp, so
 * each entry's index equals its position.
 */
#include "quibcore/color/palette.h"

#include <array>

#include "quibcore/color/color_space.h"
#include "quibcore/color/rgb.h"

namespace quib {
namespace {

constexpr std::array<std::array<std::uint8_t, 3>, 16> kVgaColors{{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

Palette build_vga16() {
  Palette p;
  p.reserve(kVgaColors.size());
  for (std::size_t i = 0; i < kVgaColors.size(); ++i) {
    const auto& c = kVgaColors[i];
    // The last eight of the sixteen entries are flagged bright.
    p.push_back(make_palette_entry(i, c[0], c[1], c[2], i >= 8));
  }
  return p;
}

Palette build_ansi256() {
  Palette p = build_vga16();
  p.reserve(256);
  // Cube steps 0 to 5 map to 0, then to 55 + 40 * step: step 1 gives 95 and step 5 gives 255.
  const auto level = [](int step) { return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + 40 * step); };
  for (int ri = 0; ri < 6; ++ri) {
    for (int gi = 0; gi < 6; ++gi) {
      for (int bi = 0; bi < 6; ++bi) {
        // Blue varies fastest, so entry 16 + 36 * ri + 6 * gi + bi holds this cube colour.
        p.push_back(make_palette_entry(p.size(), level(ri), level(gi), level(bi), false));
      }
    }
  }
  for (int k = 0; k < 24; ++k) {
    // The ramp runs 8, 18, and so on up to 238 at k = 23, so it never reaches 0 or 255.
    const auto v = static_cast<std::uint8_t>(8 + 10 * k);
    p.push_back(make_palette_entry(p.size(), v, v, v, false));
  }
  return p;
}

}  // namespace

PaletteEntry make_palette_entry(std::uint64_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                bool bright) {
  return PaletteEntry{index, pack_rgb(r, g, b) | 0xFF000000u, r, g, b, bright};
}

const Palette& vga16_palette() {
  static const Palette palette = build_vga16();
  return palette;
}

const Palette& ansi256_palette() {
  static const Palette palette = build_ansi256();
  return palette;
}

const Palette& palette_for_profile(std::uint8_t color_mode) {
  return color_mode >= 2 ? ansi256_palette() : vga16_palette();
}

float palette_luma(std::span<const PaletteEntry> palette, std::uint64_t index) {
  if (index >= palette.size()) {
    return 0.0f;
  }
  return luma(entry_rgb(palette[index]));
}

}  // namespace quib
