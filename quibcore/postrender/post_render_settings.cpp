/*
 * Maps between preset keys, preset settings and display names through the shared preset lookup
 * helpers over POST_RENDER_PRESETS.
 */
#include "quibcore/postrender/post_render_settings.h"

namespace quib {

PostRenderSettings post_render_settings_from_preset(std::string_view key) {
  const PostRenderPreset* preset = find_preset_by_key<PostRenderPreset>(POST_RENDER_PRESETS, key);
  // An unknown key falls back to default-constructed settings, which equal the "off" preset.
  return preset != nullptr ? preset->settings : PostRenderSettings{};
}

const PostRenderPreset* post_render_preset_for_settings(const PostRenderSettings& settings) {
  // Floats are compared exactly, so a slider moved slightly off a preset value no longer matches
  // that preset.
  return find_preset_by_settings<PostRenderPreset>(POST_RENDER_PRESETS, settings);
}

std::string_view current_post_render_name(const PostRenderSettings& settings) {
  return preset_name_or_custom(post_render_preset_for_settings(settings));
}

}  // namespace quib
