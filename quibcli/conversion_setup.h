#pragma once
// The settings, output profile and custom font every input of one quibconvert run is converted with.

#include <cstddef>
#include <optional>
#include <span>

#include "quibcli/cli_options.h"
#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/util/result.h"
#include "quibapp/settings_json/app_profile.h"

namespace quib {

struct ConversionSetup {
  ConversionSettings settings = settings_for_profile();
  std::size_t profile_index = DEFAULT_PROFILE_INDEX;
  SharedFontBank custom_font;  // null: the built-in banks
};

// Applies the options to the start-up settings in a fixed order: the profile (replacing the
// settings as the GUI's Load Profile does), --look, --style and --set in the order given, the
// target, the mode, the rule that Mode 4 saves only as XBIN, then columns and rows. Reads no file.
// Fails with the message of the first edit that does not apply (a usage error).
Result<ConversionSetup> apply_cli_settings(const CliOptions& options, const std::optional<AppProfile>& loaded_profile,
                                           std::span<const SavedEffectsPreset> saved_looks = {});

// The usage errors of the setting edits, found without reading any file but the saved looks:
// the edits applied to the start-up settings.
Status check_setting_edits(const CliOptions& options, std::span<const SavedEffectsPreset> saved_looks);

// apply_cli_settings with the profile file and the font file read from disk; fails with the GUI's
// "Failed to load profile: ..." or "Failed to load Mode 4 font: ..." message.
Result<ConversionSetup> load_conversion_setup(const CliOptions& options,
                                              std::span<const SavedEffectsPreset> saved_looks = {});

}  // namespace quib
