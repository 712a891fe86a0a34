#include "quibcore/prerender/preprocess.h"

#include <limits>
#include <new>

#include "quibcore/prerender/color_stage.h"
#include "quibcore/prerender/edge_effects.h"
#include "quibcore/prerender/effects_stage.h"

namespace quib {
namespace {

// Pixel count of a well-formed image, or 0. Coordinates are ints inside the filters, so a side
// beyond that range (far past anything the decoder accepts) is treated like an overflow.
std::size_t usable_pixel_count(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  constexpr std::uint32_t MAX_SIDE = static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4);
  if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
    return 0;
  }
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (count > std::numeric_limits<std::size_t>::max() / 4 || bytes < count * 4) {
    return 0;
  }
  return count;
}

// True when the edge outline is the only stage that can change the image.
bool only_outline_changes(const PreRenderColorSettings& colors, const PreRenderEffectsSettings& effects) {
  return color_stage_is_identity(colors) && !effects_stage_enabled(effects);
}

}  // namespace

PixelBytes preprocess_source_rgba(std::uint32_t width, std::uint32_t height,
                                  std::span<const std::uint8_t> rgba, const PreRenderColorSettings& colors,
                                  const PreRenderEffectsSettings& effects, EdgeMode edge_mode,
                                  float edge_outline_strength) {
  const std::size_t count = usable_pixel_count(width, height, rgba.size());
  if (count == 0) {
    return {rgba.begin(), rgba.end()};
  }
  try {
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const std::span<const std::uint8_t> pixels = rgba.first(count * 4);
    if (only_outline_changes(colors, effects)) {
      // Only the outline can change the image: it makes the copy itself, where a core is free.
      return edge_outlined_copy(pixels, w, h, edge_mode, edge_outline_strength);
    }
    PixelBytes out(pixels.begin(), pixels.end());
    if (!color_stage_is_identity(colors)) {
      apply_color_stage(out, w, h, colors);
    }
    apply_effects_stage(out, w, h, effects);
    apply_edge_outline(out, w, h, edge_mode, edge_outline_strength);
    return out;
  } catch (const std::bad_alloc&) {
    // A very large image with a heavy effect stack may not fit in memory: give the source back
    // unchanged rather than fail the render. The working buffers are gone by now.
    return {rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(count * 4)};
  }
}

PixelBytes preprocess_source_rgba(std::uint32_t width, std::uint32_t height,
                                  std::span<const std::uint8_t> rgba, const ConversionSettings& settings) {
  return preprocess_source_rgba(width, height, rgba, settings.pre_render_colors, settings.pre_render_effects,
                                settings.geometric_scan.edge_mode,
                                settings.geometric_scan.edge_outline_strength);
}

PixelBytes preprocess_source_rgba(std::uint32_t width, std::uint32_t height, PixelBytes&& rgba,
                                  const ConversionSettings& settings) {
  const std::size_t count = usable_pixel_count(width, height, rgba.size());
  if (count == 0 || !only_outline_changes(settings.pre_render_colors, settings.pre_render_effects)) {
    // The stages change the image step by step: they work on a copy, so a failure half way can
    // still give the source back.
    return preprocess_source_rgba(width, height, std::span<const std::uint8_t>(rgba), settings);
  }
  PixelBytes out = std::move(rgba);
  out.resize(count * 4);
  try {
    apply_edge_outline(out, static_cast<int>(width), static_cast<int>(height), settings.geometric_scan.edge_mode,
                       settings.geometric_scan.edge_outline_strength);
  } catch (const std::bad_alloc&) {
    // The outline takes all its memory before it changes a byte: the pixels are still the source.
  }
  return out;
}

}  // namespace quib
