#pragma once
// Small drawing pieces shared by the panes and bars.

#include <string_view>

#include <imgui.h>

namespace quib {

// A framed label filled with `accent`, its text in dark monospace.
void color_chip(std::string_view text, ImU32 accent, ImFont* monospace);

// A rounded panel over the whole available area with `text` centred on it.
void empty_pane_message(std::string_view text, ImFont* font);

// Text in one colour (and optionally one font), never interpreted as a format string.
void colored_text(std::string_view text, ImU32 color, ImFont* font = nullptr);

// Text clipped to a box `width` points wide.
void truncated_text(std::string_view text, float width, ImU32 color, ImFont* font = nullptr);

// The chip's outline: each channel 0.55 v + 0.5, alpha 140, premultiplied.
ImU32 chip_outline_color(ImU32 accent);

}  // namespace quib
