#pragma once
// The record that drives the pre-render effects stage: up to 21 image filters run after the colour
// stage. The default record runs none of them and equals the built-in "clean" preset.

#include <cstdint>
#include <string_view>

#include "quibcore/model/enums.h"

namespace quib {

enum class MorphologyMode : std::uint8_t { None = 0, Dilation = 1, Erosion = 2, Opening = 3, Closing = 4 };
inline constexpr int MORPHOLOGY_MODE_COUNT = 5;

// Combo labels ("None", "Dilation", ...).
std::string_view morphology_mode_label(MorphologyMode mode);

struct PreRenderEffectsSettings {
  float box_blur = 0.0f;
  float gaussian_blur = 0.0f;
  std::uint8_t median_blur_radius = 0;
  float bilateral_strength = 0.0f;
  float motion_blur = 0.0f;
  float motion_blur_angle_deg = 0.0f;
  float sharpen = 0.0f;
  float unsharp_amount = 0.0f;
  EdgeMode edge_detect_mode = EdgeMode::None;
  float edge_detect_strength = 0.0f;
  float emboss = 0.0f;
  std::uint8_t toon_levels = 0;
  float toon_edge_strength = 0.0f;
  float watercolor = 0.0f;
  std::uint8_t pixelate_size = 0;
  float stipple = 0.0f;
  float halftone = 0.0f;
  float noise = 0.0f;
  float film_grain = 0.0f;
  float glitch = 0.0f;
  float vignette = 0.0f;
  float bloom = 0.0f;
  float shadow_recovery = 0.0f;
  float highlight_recovery = 0.0f;
  MorphologyMode morphology = MorphologyMode::None;
  std::uint8_t morphology_radius = 1;

  // Exact comparison of every field: presets are recognised by equality.
  bool operator==(const PreRenderEffectsSettings&) const = default;
};

}  // namespace quib
