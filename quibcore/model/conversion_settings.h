#pragma once
// The one value that drives a conversion. Every render job carries a full copy.

#include <cstdint>

#include "quibcore/convert/coverage_ramp_settings.h"
#include "quibcore/convert/render_style.h"
#include "quibcore/model/enums.h"
#include "quibcore/postrender/post_render_settings.h"
#include "quibcore/prerender/pre_render_color_settings.h"
#include "quibcore/prerender/pre_render_effects_settings.h"

namespace quib {

// Sampling, colour metric and edge settings shared by all modes.
struct GeometricScanSettings {
  ScanResolution scan_resolution = ScanResolution::Block8x16Sample4x4;
  ColorMetric color_metric = ColorMetric::None;
  EdgeMode edge_mode = EdgeMode::XDoG;
  float edge_outline_strength = 0.35f;
  bool monochrome = false;
  float palette_boost = 1.05f;
  float level_bias = 0.0f;
  float prefilter_strength = 0.4f;
  float geometry_tolerance = 0.3f;
  float pattern_bias = 0.5f;
  // Kept for the profile file; no conversion result depends on it.
  HighIntensityPolicy high_intensity_policy = HighIntensityPolicy::DemoteBackground;

  friend bool operator==(const GeometricScanSettings&, const GeometricScanSettings&) = default;
};

struct ConversionSettings {
  ConversionMode mode = ConversionMode::GeometricScan;
  std::uint64_t columns = 80;
  std::uint64_t rows = 100;  // used only when auto_rows is off
  bool auto_rows = true;
  float dither_strength = 0.35f;  // kept for the profile file; nothing reads it
  bool use_ice = true;            // mirrors the output profile
  bool use_ansi_256 = false;      // mirrors the output profile
  PreRenderColorSettings pre_render_colors;
  PreRenderEffectsSettings pre_render_effects;
  GeometricScanSettings geometric_scan;
  CoverageRampSettings coverage_ramp;
  RenderStyleSettings render_style;
  PostRenderSettings post_render;

  friend bool operator==(const ConversionSettings&, const ConversionSettings&) = default;
};

// The settings the application starts with and resets to (with profile DEFAULT_PROFILE_INDEX).
ConversionSettings settings_for_profile();

}  // namespace quib
