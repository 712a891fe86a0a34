/*
 * Resolves render style presets both ways over RENDER_STYLE_PRESETS: from a key to its settings,
 * from settings back to a preset, and from settings to a display name built on that reverse
 * lookup.
 */
#include "quibcore/convert/render_style.h"

namespace quib {

RenderStyleSettings render_style_settings_from_preset(std::string_view key) {
  const RenderStylePreset* preset = find_preset_by_key<RenderStylePreset>(RENDER_STYLE_PRESETS, key);
  // Default-constructed settings carry classic_scene_clean's six values, so an unknown key quietly
  // selects that style.
  return preset != nullptr ? preset->settings : RenderStyleSettings{};
}

const RenderStylePreset* render_style_preset_for_settings(const RenderStyleSettings& style) {
  return find_preset_by_settings<RenderStylePreset>(RENDER_STYLE_PRESETS, style);
}

std::string_view current_render_style_name(const RenderStyleSettings& style) {
  return preset_name_or_custom(render_style_preset_for_settings(style));
}

}  // namespace quib
