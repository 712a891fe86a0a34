#pragma once
// The interface fonts, rasterised at the exact pixel sizes the current zoom and tool-window text size
// need, so text stays crisp instead of being scaled. The atlas is rebuilt only between frames.

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

namespace quib {

enum class FontFamily { Proportional, Monospace };

struct FontSize {
  FontFamily family = FontFamily::Proportional;
  float points = 14.0f;

  friend bool operator==(const FontSize&, const FontSize&) = default;
};

// Main-window sizes the views use besides the tool-window text styles.
inline constexpr float MAIN_BODY_POINTS = 14.0f;
inline constexpr float MAIN_HEADING_POINTS = 20.0f;  // the pane headings
inline constexpr float MAIN_MONO_POINTS = 13.0f;
inline constexpr float MAIN_SMALL_MONO_POINTS = 12.0f;
inline constexpr float TITLE_POINTS = 24.0f;
inline constexpr float EMPTY_PANE_POINTS = 18.0f;

// Every size a frame may ask for at this tool-window text size.
std::vector<FontSize> fonts_needed(float floating_font_size);

class FontLibrary {
 public:
  FontLibrary(std::string proportional_ttf, std::string monospace_ttf);

  // True when the atlas does not match this zoom and text size; call rebuild() before the next frame.
  bool needs_rebuild(float zoom, float floating_font_size) const;
  // Rebuilds io.Fonts. The caller re-uploads the atlas texture afterwards.
  void rebuild(ImFontAtlas& atlas, float zoom, float floating_font_size);

  // The font of that size; the nearest one of the family while a rebuild is pending.
  ImFont* get(FontSize size) const;

 private:
  struct Loaded {
    FontSize size;
    ImFont* font = nullptr;
  };
  std::string proportional_ttf_;
  std::string monospace_ttf_;
  std::vector<Loaded> loaded_;
  float built_zoom_ = 0.0f;
  float built_floating_ = 0.0f;
};

// The DejaVu files the interface uses, as fontconfig finds them; empty when there is no such font with
// the block and shade glyphs.
std::string default_proportional_font_path();
std::string default_monospace_font_path();
// The status line's note when either file was not found.
std::optional<std::string> missing_fonts_message(const std::string& proportional_ttf, const std::string& monospace_ttf);

}  // namespace quib
