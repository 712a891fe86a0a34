#pragma once
// Settings of the cell-space cleanup that runs on the finished grid, and its presets.

#include <array>
#include <string_view>

#include "quibcore/model/preset_lookup.h"

namespace quib {

// Defaults are the "off" preset.
struct PostRenderSettings {
  bool enabled = false;
  float black_outline_strength = 0.0f;
  float color_boundary_cleanup = 0.0f;
  float clutter_cull = 0.0f;
  float overshade_reducer = 0.0f;
  float halfblock_continuity = 0.0f;
  float background_flatten = 0.0f;
  float contrast_push = 0.0f;
  float focus_boost = 0.0f;

  friend bool operator==(const PostRenderSettings&, const PostRenderSettings&) = default;
};

// One strength slider of the Postrender window, in record order.
struct PostRenderStrength {
  std::string_view key;  // field and JSON key
  std::string_view label;
  float PostRenderSettings::*field;
};

inline constexpr std::array<PostRenderStrength, 8> POST_RENDER_STRENGTHS{{
    {"black_outline_strength", "Black Outline", &PostRenderSettings::black_outline_strength},
    {"color_boundary_cleanup", "Boundary Cleanup", &PostRenderSettings::color_boundary_cleanup},
    {"clutter_cull", "Clutter Cull", &PostRenderSettings::clutter_cull},
    {"overshade_reducer", "Overshade Reducer", &PostRenderSettings::overshade_reducer},
    {"halfblock_continuity", "Halfblock Continuity", &PostRenderSettings::halfblock_continuity},
    {"background_flatten", "Background Flatten", &PostRenderSettings::background_flatten},
    {"contrast_push", "Contrast Push", &PostRenderSettings::contrast_push},
    {"focus_boost", "Focus Boost", &PostRenderSettings::focus_boost},
}};

struct PostRenderPreset {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  PostRenderSettings settings;
};

inline constexpr std::array<PostRenderPreset, 6> POST_RENDER_PRESETS{{
    {"off", "Off", "No cell-space cleanup after conversion.", {}},
    {"clean_contrast", "Clean Contrast", "Tight cleanup, stronger separation, and restrained backgrounds.",
     {true, 0.22f, 0.28f, 0.24f, 0.20f, 0.22f, 0.18f, 0.20f, 0.16f}},
    {"brindlow_grit", "Brindlow Grit", "Keep texture, dark borders, and rougher transition energy.",
     {true, 0.18f, 0.08f, 0.06f, 0.08f, 0.14f, 0.06f, 0.16f, 0.08f}},
    {"toon_face", "Toon Face", "Bold contours, cleaned clutter, and extra focal contrast.",
     {true, 0.34f, 0.30f, 0.28f, 0.22f, 0.24f, 0.16f, 0.26f, 0.22f}},
    {"smooth_character", "Smooth Character", "Reduce chatter, protect focus, and keep curves readable.",
     {true, 0.16f, 0.26f, 0.30f, 0.34f, 0.28f, 0.18f, 0.14f, 0.22f}},
    {"metal_split", "Metal Split", "Push black separators and contrast in split-shaded logos.",
     {true, 0.36f, 0.32f, 0.12f, 0.18f, 0.20f, 0.10f, 0.34f, 0.14f}},
}};

// The preset's values; an unknown key gives the "off" settings.
PostRenderSettings post_render_settings_from_preset(std::string_view key);

// The first preset whose nine fields all equal `settings` exactly, or null.
const PostRenderPreset* post_render_preset_for_settings(const PostRenderSettings& settings);

// The matching preset's label, or "Custom".
std::string_view current_post_render_name(const PostRenderSettings& settings);

}  // namespace quib
