#pragma once
// The glyph ramp of Modes 2 and 3: CP437 glyphs with the share of the cell their foreground
// covers, and the built-in ramps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

struct CoverageRampEntry {
  bool enabled = true;
  std::uint8_t code = 0x20;
  std::uint8_t coverage_percent = 0;  // 0..100

  friend bool operator==(const CoverageRampEntry&, const CoverageRampEntry&) = default;
};

// The converter reads at most this many entries, and of those only the enabled ones.
inline constexpr std::size_t COVERAGE_RAMP_MAX_ENTRIES = 12;

namespace ramp_entries {

constexpr CoverageRampEntry e(std::uint8_t code, std::uint8_t percent) { return {true, code, percent}; }

inline constexpr std::array<CoverageRampEntry, 6> TOON_BLOCKS{
    {e(0x20, 0), e(0xDF, 50), e(0xDC, 50), e(0xDD, 50), e(0xDE, 50), e(0xDB, 100)}};
inline constexpr std::array<CoverageRampEntry, 9> TOON_SHADES{{e(0x20, 0), e(0xB0, 25), e(0xB1, 50), e(0xB2, 75),
                                                               e(0xDF, 50), e(0xDC, 50), e(0xDD, 50), e(0xDE, 50),
                                                               e(0xDB, 100)}};
inline constexpr std::array<CoverageRampEntry, 12> EXTENDED_CP437{
    {e(0x20, 0), e(0xFA, 10), e(0x3A, 18), e(0xB0, 25), e(0x16, 38), e(0xB1, 50), e(0xDF, 50), e(0xDC, 50),
     e(0xDD, 50), e(0xDE, 50), e(0xB2, 75), e(0xDB, 100)}};
inline constexpr std::array<CoverageRampEntry, 10> ASCII_CLEAN{{e(0x20, 0), e(0x2E, 8), e(0x3A, 16), e(0x2D, 24),
                                                                e(0x3D, 34), e(0x2B, 46), e(0x2A, 58), e(0x23, 72),
                                                                e(0x25, 86), e(0x40, 100)}};
inline constexpr std::array<CoverageRampEntry, 11> ASCII_SOFT{{e(0x20, 0), e(0x60, 4), e(0x2E, 8), e(0x2C, 12),
                                                               e(0x3A, 18), e(0x3B, 24), e(0x6F, 38), e(0x78, 55),
                                                               e(0x25, 74), e(0x23, 88), e(0x40, 100)}};

}  // namespace ramp_entries

struct CoverageRampPreset {
  std::string_view key;
  std::string_view label;
  std::string_view preview;  // UTF-8 rendering of the ramp's glyphs
  std::span<const CoverageRampEntry> entries;
};

inline constexpr std::array<CoverageRampPreset, 5> COVERAGE_RAMP_PRESETS{{
    {"toon_blocks", "Toon Blocks", " █▀▄▌▐", ramp_entries::TOON_BLOCKS},
    {"toon_shades", "Toon + Shades", " ░▒▓█▀▄▌▐", ramp_entries::TOON_SHADES},
    {"extended_cp437", "Extended CP437", " ·:░▬▒▀▄▌▐▓█", ramp_entries::EXTENDED_CP437},
    {"ascii_clean", "ASCII Clean", " .:-=+*#%@", ramp_entries::ASCII_CLEAN},
    {"ascii_soft", "ASCII Soft", " `.,:;ox%#@", ramp_entries::ASCII_SOFT},
}};

// The ramp conversions start with: the "toon_shades" entries.
inline constexpr std::span<const CoverageRampEntry> DEFAULT_COVERAGE_RAMP_ENTRIES = ramp_entries::TOON_SHADES;

struct CoverageRampSettings {
  std::vector<CoverageRampEntry> entries{DEFAULT_COVERAGE_RAMP_ENTRIES.begin(), DEFAULT_COVERAGE_RAMP_ENTRIES.end()};

  friend bool operator==(const CoverageRampSettings&, const CoverageRampSettings&) = default;
};

// A ramp holding a copy of `entries` (a preset's list).
CoverageRampSettings coverage_ramp_settings_from_preset(std::span<const CoverageRampEntry> entries);

// The first preset whose entry list equals the ramp's, or null.
const CoverageRampPreset* coverage_ramp_preset_for_settings(const CoverageRampSettings& ramp);

// "{label}  {preview}", the text of a preset in the ramp combo.
std::string ramp_preset_text(const CoverageRampPreset& preset);

// The text of the matching preset, or "Custom".
std::string current_coverage_ramp_text(const CoverageRampSettings& ramp);

}  // namespace quib
