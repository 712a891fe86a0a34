#pragma once
// The record that drives the pre-render colour stage: a fixed chain of per-pixel and whole-image
// colour operations run on the source before the effects stage and the converter.

#include <array>
#include <cstdint>
#include <string_view>

namespace quib {

// Working space. Anything other than Rgb replaces each pixel's three channels by that space's
// components (scaled to 0..1) and every later step treats them as red, green and blue.
enum class PreRenderColorSpace : std::uint8_t {
  Rgb = 0,
  Grayscale = 1,
  BlackWhite = 2,
  Hsv = 3,
  Lab = 4,
  YCrCb = 5,
  Xyz = 6,
};
inline constexpr int PRE_RENDER_COLOR_SPACE_COUNT = 7;

// Which channel (0, 1 or 2) of the working pixel feeds an output channel.
enum class ChannelSource : std::uint8_t { Red = 0, Green = 1, Blue = 2 };
inline constexpr int CHANNEL_SOURCE_COUNT = 3;

// Combo labels ("Black & White", "YCrCb"; "Red", "Green", "Blue").
std::string_view pre_render_color_space_label(PreRenderColorSpace space);
std::string_view channel_source_label(ChannelSource source);

struct PreRenderColorSettings {
  PreRenderColorSpace color_space = PreRenderColorSpace::Rgb;
  float bw_threshold = 0.5f;
  ChannelSource out_r_source = ChannelSource::Red;
  ChannelSource out_g_source = ChannelSource::Green;
  ChannelSource out_b_source = ChannelSource::Blue;
  bool zero_red = false;
  bool zero_green = false;
  bool zero_blue = false;
  float red_gain = 1.0f;
  float green_gain = 1.0f;
  float blue_gain = 1.0f;
  float black_level = 0.0f;
  float white_level = 1.0f;
  float brightness = 0.0f;
  float contrast = 1.0f;
  float gamma = 1.0f;
  bool histogram_equalization = false;
  float clahe_strength = 0.0f;
  float hue_rotate_deg = 0.0f;
  float saturation = 1.0f;
  float value = 1.0f;
  bool invert = false;
  float sepia = 0.0f;
  float grayscale_tint_strength = 0.0f;
  float grayscale_tint_hue_deg = 36.0f;
  float colorize_strength = 0.0f;
  std::array<std::uint8_t, 3> colorize_dark = {16, 24, 38};
  std::array<std::uint8_t, 3> colorize_light = {255, 222, 160};
  std::uint8_t posterize_levels = 0;
  float solarize_threshold = 0.0f;
  std::uint8_t quantize_colors = 0;
  bool color_mask_enabled = false;
  float color_mask_hue_deg = 0.0f;
  float color_mask_width_deg = 24.0f;
  bool color_replace_enabled = false;
  float color_replace_from_hue_deg = 0.0f;
  float color_replace_width_deg = 24.0f;
  float color_replace_to_hue_deg = 180.0f;
  float color_replace_strength = 1.0f;
  float white_balance_temperature = 0.0f;
  float white_balance_tint = 0.0f;
  float shadows_hue_deg = 220.0f;
  float shadows_amount = 0.0f;
  float midtones_hue_deg = 35.0f;
  float midtones_amount = 0.0f;
  float highlights_hue_deg = 48.0f;
  float highlights_amount = 0.0f;

  bool operator==(const PreRenderColorSettings&) const = default;
};

}  // namespace quib
