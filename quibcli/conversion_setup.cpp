#include "quibcli/conversion_setup.h"

#include <fmt/format.h>

#include <memory>

#include "quibcli/profile_file.h"
#include "quibcore/model/output_target.h"
#include "quibgui/app/fonts/font_import.h"

namespace quib {

ConversionSetup apply_cli_settings(const CliOptions& options,
                                   const std::optional<AppProfile>& loaded_profile) {
  ConversionSetup setup;
  if (loaded_profile) {
    setup.settings = loaded_profile->settings;
    const std::size_t stored = loaded_profile->selected_profile < OUTPUT_PROFILE_COUNT
                                   ? static_cast<std::size_t>(loaded_profile->selected_profile)
                                   : PROFILE_AVATAR;
    set_output_profile(setup.settings, setup.profile_index, stored);
    sync_output_profile_for_mode(setup.settings, setup.profile_index);
  }
  if (options.target) set_output_profile(setup.settings, setup.profile_index, *options.target);
  if (options.mode) setup.settings.mode = *options.mode;
  sync_output_profile_for_mode(setup.settings, setup.profile_index);
  if (options.columns) setup.settings.columns = *options.columns;
  if (options.rows) {
    setup.settings.rows = *options.rows;
    setup.settings.auto_rows = false;
  }
  return setup;
}

Result<ConversionSetup> load_conversion_setup(const CliOptions& options) {
  using Loaded = Result<ConversionSetup>;
  std::optional<AppProfile> profile;
  if (options.profile) {
    auto loaded = load_profile_file(*options.profile);
    if (!loaded) return Loaded::fail(loaded.error());
    profile = std::move(loaded).value();
  }
  ConversionSetup setup = apply_cli_settings(options, profile);
  if (options.font) {
    auto bank = import_font_bank(*options.font);
    if (!bank) return Loaded::fail(fmt::format("Failed to load Mode 4 font: {}", bank.error()));
    setup.custom_font = std::make_shared<const FontBank>(bank.value());
  }
  return Loaded::ok(std::move(setup));
}

AppProfile app_profile_for_setup(const ConversionSetup& setup) {
  AppProfile profile;
  profile.selected_profile = setup.profile_index;
  profile.settings = setup.settings;
  return profile;
}

}  // namespace quib
