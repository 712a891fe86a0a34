#pragma once
// The six output targets. A profile is a constant descriptor; the application keeps the current one
// as an index into `OUTPUT_PROFILES`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quib {

// File family of a profile; informative only, the converter never reads it.
inline constexpr std::uint8_t PROFILE_FORMAT_ANSI = 0;
inline constexpr std::uint8_t PROFILE_FORMAT_BINARY_TEXT = 1;
inline constexpr std::uint8_t PROFILE_FORMAT_XBIN = 2;
inline constexpr std::uint8_t PROFILE_FORMAT_AVATAR = 3;

// Colour (and background) modes.
inline constexpr std::uint8_t COLOR_MODE_DOS_BLINK = 0;
inline constexpr std::uint8_t COLOR_MODE_ICE = 1;
inline constexpr std::uint8_t COLOR_MODE_ANSI_256 = 2;

struct OutputProfile {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  std::uint8_t format = PROFILE_FORMAT_ANSI;
  std::uint8_t color_mode = COLOR_MODE_DOS_BLINK;
  std::uint8_t background_mode = COLOR_MODE_DOS_BLINK;

  friend bool operator==(const OutputProfile&, const OutputProfile&) = default;
};

inline constexpr std::size_t OUTPUT_PROFILE_COUNT = 6;
inline constexpr std::size_t PROFILE_DOS_ANSI = 0;
inline constexpr std::size_t PROFILE_ICE_ANSI = 1;
inline constexpr std::size_t PROFILE_ANSI_256 = 2;
inline constexpr std::size_t PROFILE_BIN = 3;
inline constexpr std::size_t PROFILE_XBIN = 4;
inline constexpr std::size_t PROFILE_AVATAR = 5;

// The profile the application starts with and returns to on reset.
inline constexpr std::size_t DEFAULT_PROFILE_INDEX = PROFILE_ICE_ANSI;

inline constexpr std::array<OutputProfile, OUTPUT_PROFILE_COUNT> OUTPUT_PROFILES{{
    {"dos_ansi", "DOS ANSI", "Classic 16-color CP437 ANSI for DOS-era boards and art packs.",
     PROFILE_FORMAT_ANSI, COLOR_MODE_DOS_BLINK, COLOR_MODE_DOS_BLINK},
    {"ice_ansi", "iCE ANSI", "16-color ANSI with bright background support instead of blink.",
     PROFILE_FORMAT_ANSI, COLOR_MODE_ICE, COLOR_MODE_ICE},
    {"ansi_256", "ANSI 256", "Extended palette ANSI for modern BBS terminals and richer previews.",
     PROFILE_FORMAT_ANSI, COLOR_MODE_ANSI_256, COLOR_MODE_ANSI_256},
    {"bin", "BinaryText", "Raw CP437 screen dump for art packs and direct BBS use.",
     PROFILE_FORMAT_BINARY_TEXT, COLOR_MODE_ICE, COLOR_MODE_ICE},
    {"xbin", "XBIN", "Binary text with palette and font extension room for advanced viewers.",
     PROFILE_FORMAT_XBIN, COLOR_MODE_ICE, COLOR_MODE_ICE},
    {"avatar", "AVATAR", "Compact command-stream target for boards and terminals that prefer AVT.",
     PROFILE_FORMAT_AVATAR, COLOR_MODE_DOS_BLINK, COLOR_MODE_DOS_BLINK},
}};

// The descriptor at `index` (0..5). The index is only ever set through set_output_profile, which
// clamps it, so anything larger is a programming error.
const OutputProfile& current_profile(std::size_t index);

// "16-color DOS", "16-color iCE", "256-color ANSI"; unknown modes read as the DOS name.
std::string_view color_mode_name(std::uint8_t color_mode);

}  // namespace quib
