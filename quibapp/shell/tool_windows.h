#pragma once
// The five floating tool windows: their fixed descriptions and where one opens over the main window.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "quibapp/shell/geometry.h"

namespace quib {

enum class ToolWindow : std::size_t { ConversionControls, RenderStyles, PreRenderColors, PreRenderEffects, PostRender };
inline constexpr std::size_t TOOL_WINDOW_COUNT = 5;

struct ToolWindowTraits {
  ToolWindow window;
  std::string_view title;
  std::string_view viewport_id;  // persistent id of the window
  Vec2f inner_size;
  Vec2f min_inner_size;
  Vec2f spawn_offset;      // from the main window's centre
  Vec2f embedded_position; // default position when drawn inside the main window
  std::string_view scroll_id;
};

// In drawing order.
inline constexpr std::array<ToolWindowTraits, TOOL_WINDOW_COUNT> TOOL_WINDOWS{{
    {ToolWindow::ConversionControls, "Conversion Controls", "quibsolvanta_conversion_controls", {360, 620},
     {320, 260}, {-64, -36}, {18, 72}, "controls_panel_scroll"},
    {ToolWindow::RenderStyles, "Render Styles", "quibsolvanta_render_style", {420, 420}, {360, 260}, {-8, -28},
     {120, 88}, "render_style_scroll"},
    {ToolWindow::PreRenderColors, "Pre-Render Colors", "quibsolvanta_pre_render_colors", {440, 680}, {380, 280},
     {-18, -12}, {372, 72}, "pre_render_colors_scroll"},
    {ToolWindow::PreRenderEffects, "Pre-Render Effects", "quibsolvanta_pre_render_effects", {440, 680},
     {380, 280}, {28, 14}, {816, 72}, "pre_render_effects_scroll"},
    {ToolWindow::PostRender, "Postrender", "quibsolvanta_post_render", {420, 520}, {360, 320}, {44, 24},
     {520, 110}, "post_render_scroll"},
}};

inline const ToolWindowTraits& tool_window_traits(ToolWindow window) {
  return TOOL_WINDOWS[static_cast<std::size_t>(window)];
}

// What the platform reports about the main window and its monitor (any of it may be unknown).
struct MainWindowGeometry {
  std::optional<RectF> outer;
  std::optional<RectF> inner;
  std::optional<Vec2f> monitor_size;
};

// Top-left corner that centres a window of `size` over the main window, moved by `offset` and kept on
// the monitor; absent when the main window's position is unknown.
std::optional<Vec2f> spawn_position_over_main(const MainWindowGeometry& main, Vec2f size, Vec2f offset);

}  // namespace quib
