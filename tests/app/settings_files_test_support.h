#pragma once
// Helpers shared by the settings file tests: two distinct versions of every file's contents, and
// looks at a folder and a file as the next reader would see them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibapp/settings_json/ui_state.h"
#include "tests/app/writer_test_support.h"

namespace quib::testing {

inline std::vector<SavedEffectsPreset> numbered_presets(int count, float strength) {
  std::vector<SavedEffectsPreset> presets;
  for (int i = 0; i < count; ++i) {
    SavedEffectsPreset preset{fmt::format("preset {:04}", i),
                              pre_render_effects_settings_from_preset("toon_ink")};
    preset.settings.glitch = strength;
    preset.settings.noise = static_cast<float>(i) / 1000.0f;
    presets.push_back(preset);
  }
  return presets;
}

// Two contents per file that differ everywhere a torn write could show.
struct FileVersions {
  UiState ui[2] = {{1, 1.0f, 14.0f}, {1, 1.5f, 22.0f}};
  std::vector<SavedEffectsPreset> presets[2] = {numbered_presets(3, 0.25f), numbered_presets(40, 0.5f)};
  ConversionSettings settings[2];
  std::size_t profile_index[2] = {1, 3};

  FileVersions() {
    settings[1].columns = 132;
    settings[1].geometric_scan.edge_mode = EdgeMode::Sobel;
    settings[1].pre_render_effects = presets[1][7].settings;
  }
};

// The names in `folder`, sorted.
inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string read_text(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quib::testing
