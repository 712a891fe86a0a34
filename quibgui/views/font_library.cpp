#include "quibgui/views/font_library.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quib {

namespace {

// Latin-1 (with the middle dot), the box drawing and block elements, and the geometric shapes that
// hold the square and the rectangle of the glyph labels.
const ImWchar GLYPH_RANGES[] = {0x0020, 0x00FF, 0x2190, 0x21FF, 0x2500, 0x25FF, 0};

float clamp_floating(float s) { return std::clamp(s, 11.0f, 26.0f); }

void add_unique(std::vector<FontSize>& sizes, FontSize size) {
  if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
}

}  // namespace

std::vector<FontSize> fonts_needed(float floating_font_size) {
  const float s = clamp_floating(floating_font_size);
  std::vector<FontSize> sizes;
  // The first one becomes the atlas default.
  add_unique(sizes, {FontFamily::Proportional, MAIN_BODY_POINTS});
  add_unique(sizes, {FontFamily::Proportional, TITLE_POINTS});
  add_unique(sizes, {FontFamily::Monospace, MAIN_MONO_POINTS});
  add_unique(sizes, {FontFamily::Monospace, MAIN_SMALL_MONO_POINTS});
  add_unique(sizes, {FontFamily::Monospace, EMPTY_PANE_POINTS});
  add_unique(sizes, {FontFamily::Proportional, s});
  add_unique(sizes, {FontFamily::Proportional, s + 6.0f});
  add_unique(sizes, {FontFamily::Proportional, std::max(s - 2.0f, 9.0f)});
  add_unique(sizes, {FontFamily::Monospace, std::max(s - 1.0f, 10.0f)});
  return sizes;
}

FontLibrary::FontLibrary(std::string proportional_ttf, std::string monospace_ttf)
    : proportional_ttf_(std::move(proportional_ttf)), monospace_ttf_(std::move(monospace_ttf)) {}

bool FontLibrary::needs_rebuild(float zoom, float floating_font_size) const {
  return loaded_.empty() || zoom != built_zoom_ || clamp_floating(floating_font_size) != built_floating_;
}

void FontLibrary::rebuild(ImFontAtlas& atlas, float zoom, float floating_font_size) {
  atlas.Clear();
  loaded_.clear();
  for (const FontSize& size : fonts_needed(floating_font_size)) {
    const std::string& path = size.family == FontFamily::Monospace ? monospace_ttf_ : proportional_ttf_;
    const float pixels = std::round(size.points * zoom);
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    ImFont* font = nullptr;
    if (std::filesystem::exists(path)) font = atlas.AddFontFromFileTTF(path.c_str(), pixels, &config, GLYPH_RANGES);
    if (font == nullptr) {
      // Without the font files the interface still works in the built-in bitmap font.
      config.SizePixels = pixels;
      font = atlas.AddFontDefault(&config);
    }
    loaded_.push_back({size, font});
  }
  atlas.Build();
  built_zoom_ = zoom;
  built_floating_ = clamp_floating(floating_font_size);
}

ImFont* FontLibrary::get(FontSize size) const {
  const Loaded* best = nullptr;
  for (const Loaded& loaded : loaded_) {
    if (loaded.size.family != size.family) continue;
    if (best == nullptr || std::fabs(loaded.size.points - size.points) < std::fabs(best->size.points - size.points))
      best = &loaded;
  }
  return best != nullptr ? best->font : ImGui::GetFont();
}

std::string default_proportional_font_path() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
std::string default_monospace_font_path() { return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; }

}  // namespace quib
