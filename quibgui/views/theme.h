#pragma once
// The dark theme and the palette the views draw with. Interface sizes are in points; one point is
// `zoom` pixels.

#include <cstdint>

#include <imgui.h>

namespace quib {

inline ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }
inline ImVec4 rgb4(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

namespace palette {
inline constexpr std::uint8_t TEXT[3] = {235, 241, 255};
inline constexpr std::uint8_t PANEL[3] = {13, 18, 35};
inline constexpr std::uint8_t SURFACE[3] = {24, 32, 58};
inline constexpr std::uint8_t OUTLINE[3] = {72, 91, 138};
inline constexpr std::uint8_t CYAN[3] = {96, 225, 255};
inline constexpr std::uint8_t PINK[3] = {255, 108, 177};
inline constexpr std::uint8_t AMBER[3] = {255, 203, 76};
inline constexpr std::uint8_t GREEN[3] = {132, 255, 146};
inline constexpr std::uint8_t GREY[3] = {180, 180, 180};
inline constexpr std::uint8_t SELECTION[3] = {102, 58, 132};
}  // namespace palette

inline ImU32 col(const std::uint8_t (&c)[3], std::uint8_t a = 255) { return IM_COL32(c[0], c[1], c[2], a); }
inline ImVec4 col4(const std::uint8_t (&c)[3]) { return rgb4(c[0], c[1], c[2]); }

// Resets the style to the dark theme with our colours, scaled to `zoom`. Cheap enough for every frame,
// and it keeps the style from drifting when something pushed to it is left behind.
void apply_theme(float zoom);

// The zoom the theme was last applied with: points to pixels.
float interface_scale();
inline float pts(float points) { return points * interface_scale(); }
inline ImVec2 pts(float x, float y) { return ImVec2(pts(x), pts(y)); }

}  // namespace quib
