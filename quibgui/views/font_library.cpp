/*
 * Builds the interface font atlas and finds the font files that feed it. fonts_needed lists every
 * family and point size a frame may ask for. FontLibrary::rebuild rasterises each of them at
 * points times zoom, falling back to the built-in font when a file is absent, and get hands views
 * the nearest loaded size. needs_rebuild tells the caller when zoom or tool-window text size no
 * longer match the atlas, so rebuild runs between frames. The fontconfig lookup supplies the
 * default DejaVu paths, and missing_fonts_message turns empty paths into a status note.
 */
#include "quibgui/views/font_library.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

namespace quib {

namespace {

// Latin-1 (with the middle dot), the box drawing and block elements, and the geometric shapes that
// hold the square and the rectangle of the glyph labels.
const ImWchar GLYPH_RANGES[] = {0x0020, 0x00FF, 0x2190, 0x21FF, 0x2500, 0x25FF, 0};

// Tool-window text sizes are kept in 11..26 points, so an out-of-range setting still builds sane
// sizes; e.g. 40 becomes 26.
float clamp_floating(float s) { return std::clamp(s, 11.0f, 26.0f); }

// Keeps the first occurrence only, so the atlas never holds the same family and size twice and the
// list order is stable.
void add_unique(std::vector<FontSize>& sizes, FontSize size) {
  if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
}

}  // namespace

// The floating sizes derive from the clamped size s: body s, heading s+6, small max(s-2, 9),
// monospace max(s-1, 10). With s = 14 these give 14, 20, 12 and 13. Three of them equal main sizes
// already listed and are dropped, leaving only proportional 12 as a new entry.
std::vector<FontSize> fonts_needed(float floating_font_size) {
  const float s = clamp_floating(floating_font_size);
  std::vector<FontSize> sizes;
  // The first one becomes the atlas default.
  add_unique(sizes, {FontFamily::Proportional, MAIN_BODY_POINTS});
  add_unique(sizes, {FontFamily::Proportional, MAIN_HEADING_POINTS});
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

// Compares the clamped text size, so two settings that clamp alike, such as 30 and 40, do not
// force a rebuild; an empty atlas always needs one.
bool FontLibrary::needs_rebuild(float zoom, float floating_font_size) const {
  return loaded_.empty() || zoom != built_zoom_ || clamp_floating(floating_font_size) != built_floating_;
}

void FontLibrary::rebuild(ImFontAtlas& atlas, float zoom, float floating_font_size) {
  // Clearing the atlas invalidates every ImFont pointer from the last build, so loaded_ must be
  // emptied with it before refilling.
  atlas.Clear();
  loaded_.clear();
  for (const FontSize& size : fonts_needed(floating_font_size)) {
    const std::string& path = size.family == FontFamily::Monospace ? monospace_ttf_ : proportional_ttf_;
    // Fonts are rasterised at whole pixel sizes for the current zoom: 13 points at zoom 1.25 is
    // 16.25, rounded to 16 pixels.
    const float pixels = std::round(size.points * zoom);
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    ImFont* font = nullptr;
    // An empty or absent path skips the file load and takes the fallback branch below.
    if (std::filesystem::exists(path)) font = atlas.AddFontFromFileTTF(path.c_str(), pixels, &config, GLYPH_RANGES);
    if (font == nullptr) {
      // Without the font files the interface still works in the built-in bitmap font.
      config.SizePixels = pixels;
      font = atlas.AddFontDefault(&config);
    }
    // Every requested size gets an entry, whether it came from a file or from the fallback.
    loaded_.push_back({size, font});
  }
  atlas.Build();
  // Recorded only after a full rebuild, so needs_rebuild compares against what the atlas actually
  // holds.
  built_zoom_ = zoom;
  built_floating_ = clamp_floating(floating_font_size);
}

// Returns the loaded font of the same family whose point size is closest; on a tie the earlier
// entry wins. For example, asking monospace 16 among 13, 12 and 18 gives 18.
ImFont* FontLibrary::get(FontSize size) const {
  const Loaded* best = nullptr;
  for (const Loaded& loaded : loaded_) {
    if (loaded.size.family != size.family) continue;
    if (best == nullptr || std::fabs(loaded.size.points - size.points) < std::fabs(best->size.points - size.points))
      best = &loaded;
  }
  // Before any rebuild, or with no font of that family, the toolkit's current font is used.
  return best != nullptr ? best->font : ImGui::GetFont();
}

namespace {

// Deleters let unique_ptr release fontconfig objects on every early return below.
struct FcPatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternFree>;

struct FcCharSetFree {
  void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};

// The block and shade glyphs of the glyph labels and previews.
constexpr FcChar32 REQUIRED_GLYPHS[] = {0x2588, 0x2580, 0x2584, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593};

// The file fontconfig picks for `family`, when it is an outline font that has every required glyph;
// fontconfig may stand in a similar family for a missing one.
std::string find_font_file(const char* family, bool monospace) {
  // With no fontconfig configuration there is nothing to search, and the empty result means not
  // found.
  if (FcInit() != FcTrue) return {};
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (monospace) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  const std::unique_ptr<FcCharSet, FcCharSetFree> glyphs(FcCharSetCreate());
  for (const FcChar32 c : REQUIRED_GLYPHS) FcCharSetAddChar(glyphs.get(), c);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, glyphs.get());
  // Config and default substitution fill in the pattern's remaining properties, which FcFontMatch
  // expects before matching.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  // Only an exact match result is used; anything else counts as not found.
  if (!match || result != FcResultMatch) return {};
  FcBool scalable = FcFalse;
  FcCharSet* charset = nullptr;
  FcChar8* file = nullptr;
  // The matched font may be a substituted family, so being scalable and having the glyphs are
  // checked again on the match itself.
  if (FcPatternGetBool(match.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable != FcTrue) return {};
  if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) != FcResultMatch) return {};
  for (const FcChar32 c : REQUIRED_GLYPHS)
    if (FcCharSetHasChar(charset, c) != FcTrue) return {};
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return {};
  // The path is copied into the returned string while match still owns it, before match is
  // destroyed.
  return reinterpret_cast<const char*>(file);
}

}  // namespace

std::string default_proportional_font_path() { return find_font_file("DejaVu Sans", false); }
std::string default_monospace_font_path() { return find_font_file("DejaVu Sans Mono", true); }

// Returns nothing when both paths are set, otherwise names the missing family or families; e.g.
// only an empty monospace path names DejaVu Sans Mono alone.
std::optional<std::string> missing_fonts_message(const std::string& proportional_ttf, const std::string& monospace_ttf) {
  const bool proportional = !proportional_ttf.empty();
  const bool monospace = !monospace_ttf.empty();
  if (proportional && monospace) return std::nullopt;
  const char* missing = !proportional && !monospace ? "DejaVu Sans and DejaVu Sans Mono"
                        : !proportional             ? "DejaVu Sans"
                                                    : "DejaVu Sans Mono";
  return fmt::format("Interface font not found: {} with block and shade glyphs (Debian: fonts-dejavu-core). "
                     "Using the built-in font.",
                     missing);
}

}  // namespace quib
