#pragma once
// Render styles: six weights that bias the cell converter toward a drawing style, and the named
// presets that set all six at once.

#include <array>
#include <cstddef>
#include <string_view>

#include "quibcore/model/preset_lookup.h"

namespace quib {

// Defaults are the "classic_scene_clean" preset.
struct RenderStyleSettings {
  float outline_priority = 0.78f;
  float black_separator_bias = 0.82f;
  float background_restraint = 0.80f;
  float safe_color_pairs = 0.88f;
  float edge_fade_bias = 0.78f;
  float halfblock_curve_bias = 0.56f;

  friend bool operator==(const RenderStyleSettings&, const RenderStyleSettings&) = default;
};

// One weight as the Render Styles window shows it.
struct RenderStyleWeight {
  std::string_view key;  // field and JSON key
  std::string_view label;
  float RenderStyleSettings::*field;
};

inline constexpr std::array<RenderStyleWeight, 6> RENDER_STYLE_WEIGHTS{{
    {"outline_priority", "Outline Priority", &RenderStyleSettings::outline_priority},
    {"black_separator_bias", "Black Separator Bias", &RenderStyleSettings::black_separator_bias},
    {"background_restraint", "Background Restraint", &RenderStyleSettings::background_restraint},
    {"safe_color_pairs", "Safe Color Pairs", &RenderStyleSettings::safe_color_pairs},
    {"edge_fade_bias", "Edge Fade Bias", &RenderStyleSettings::edge_fade_bias},
    {"halfblock_curve_bias", "Halfblock Curve Bias", &RenderStyleSettings::halfblock_curve_bias},
}};

struct RenderStylePreset {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  RenderStyleSettings settings;
};

inline constexpr std::array<RenderStylePreset, 6> RENDER_STYLE_PRESETS{{
    {"neutral", "Neutral", "Minimal style bias. Let the raw converter speak first.",
     {0.45f, 0.30f, 0.35f, 0.35f, 0.30f, 0.35f}},
    {"classic_scene_clean", "Classic Scene Clean",
     "Strong separation, safer pairs, and restrained backgrounds for oldschool ANSI scenes.",
     {0.78f, 0.82f, 0.80f, 0.88f, 0.78f, 0.56f}},
    {"brindlow_grit", "Brindlow Grit",
     "Looser pair discipline, darker separation, and more texture-friendly shading.",
     {0.58f, 0.44f, 0.30f, 0.24f, 0.34f, 0.28f}},
    {"toon_face", "Toon Face",
     "Heavy outline bias, clean shadows, and simpler readable planes for faces and figures.",
     {0.90f, 0.88f, 0.86f, 0.70f, 0.82f, 0.68f}},
    {"folded_font", "Folded Font", "Favor stronger edges and halfblock curves for stylized logo and font work.",
     {0.84f, 0.62f, 0.52f, 0.46f, 0.60f, 0.84f}},
    {"metal_split", "Metal Split", "Push dark separators and edge fades for metallic split-shaded logos.",
     {0.92f, 0.94f, 0.58f, 0.56f, 0.92f, 0.60f}},
}};

// The preset's values; an unknown key gives the defaults.
RenderStyleSettings render_style_settings_from_preset(std::string_view key);

// The first preset whose six values all equal `style` exactly, or null.
const RenderStylePreset* render_style_preset_for_settings(const RenderStyleSettings& style);

// The matching preset's label, or "Custom".
std::string_view current_render_style_name(const RenderStyleSettings& style);

}  // namespace quib
