#pragma once
// Settings changed on the command line without a profile file: a built-in or saved effects look,
// a render style, or any one setting by its path in the profile file ("geometric_scan.color_metric").
// Values are read by the profile reader itself, so they obey the same types, names and ranges.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibcore/util/result.h"

namespace quib {

struct SettingEdit {
  enum class Kind { Look, Style, Set };
  Kind kind = Kind::Set;
  std::string text;  // the key, the preset name, or PATH=VALUE

  bool operator==(const SettingEdit&) const = default;
};

// Applies one edit. A failure names the option, the path and what it accepts (the variant names
// of an enumeration, the keys of the presets).
Status apply_setting_edit(ConversionSettings& settings, const SettingEdit& edit,
                          std::span<const SavedEffectsPreset> saved_looks);

enum class ListTopic { Looks, Styles, Targets, Settings };

// What --list prints: one entry per line, the key first. Settings show their value in `settings`
// and their type or range.
std::string list_text(ListTopic topic, std::span<const SavedEffectsPreset> saved_looks,
                      const ConversionSettings& settings);

}  // namespace quib
