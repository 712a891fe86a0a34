#include "quibcli/conversion_setup.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "quibcore/model/output_target.h"
#include "quibgui/app/fonts/font_import.h"
#include "quibgui/app/settings_files/profile_file.h"

namespace quib {

ConversionSetup apply_cli_settings(const CliOptions& options,
                                   const std::optional<AppProfile>& loaded_profile) {
  ConversionSetup setup;
  if (loaded_profile) {
    AppliedProfile applied = apply_profile(*loaded_profile);
    setup.settings = std::move(applied.settings);
    setup.profile_index = applied.profile_index;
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
    auto loaded = read_profile_file(*options.profile);
    if (!loaded) return Loaded::fail(fmt::format("Failed to load profile: {}", loaded.error()));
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

}  // namespace quib
