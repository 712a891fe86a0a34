#pragma once
// The settings, output profile and custom font every input of one quibconvert run is converted with.

#include <cstddef>
#include <optional>

#include "quibcli/cli_options.h"
#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/util/result.h"
#include "quibgui/app/settings_json/app_profile.h"

namespace quib {

struct ConversionSetup {
  ConversionSettings settings = settings_for_profile();
  std::size_t profile_index = DEFAULT_PROFILE_INDEX;
  SharedFontBank custom_font;  // null: the built-in banks
};

// Applies the options to the start-up settings in a fixed order: the profile (replacing the
// settings as the GUI's Load Profile does), the target, the mode, the rule that Mode 4 saves only
// as XBIN, then columns and rows. Reads no file.
ConversionSetup apply_cli_settings(const CliOptions& options,
                                   const std::optional<AppProfile>& loaded_profile);

// apply_cli_settings with the profile file and the font file read from disk; fails with the GUI's
// "Failed to load profile: ..." or "Failed to load Mode 4 font: ..." message.
Result<ConversionSetup> load_conversion_setup(const CliOptions& options);

}  // namespace quib
