/*
 * Builds the ConversionSetup for a run in three steps. load_conversion_setup reads the optional
 * profile file and passes it to apply_cli_settings, which layers the command-line edits, target,
 * mode, columns and rows over it; load_conversion_setup then reads the optional font file into a
 * shared bank. check_setting_edits runs the same edit loop on fresh start-up settings, so edit
 * errors surface without opening the profile or font files. Inside apply_cli_settings, order
 * matters because each later step overwrites what earlier ones set.
 */
#include "quibcli/conversion_setup.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "quibcore/model/output_target.h"
#include "quibapp/fonts/font_import.h"
#include "quibapp/settings_files/profile_file.h"

namespace quib {

Result<ConversionSetup> apply_cli_settings(const CliOptions& options, const std::optional<AppProfile>& loaded_profile,
                                           std::span<const SavedEffectsPreset> saved_looks) {
  ConversionSetup setup;
  // Without a profile, the setup keeps its default settings and DEFAULT_PROFILE_INDEX.
  if (loaded_profile) {
    AppliedProfile applied = apply_profile(*loaded_profile);
    setup.settings = std::move(applied.settings);
    setup.profile_index = applied.profile_index;
  }
  // Edits run on the profile's settings, so --look, --style and --set override the profile. The
  // first failing edit ends the call and the partial setup is dropped.
  for (const SettingEdit& edit : options.setting_edits) {
    if (Status applied = apply_setting_edit(setup.settings, edit, saved_looks); !applied)
      return Result<ConversionSetup>::fail(applied.error());
  }
  // A --set mode=XbinFont meets Mode 4's rule below, as a loaded profile's mode does.
  if (options.target) set_output_profile(setup.settings, setup.profile_index, *options.target);
  // --mode comes after the edits, so it wins over a --set of the mode.
  if (options.mode) setup.settings.mode = *options.mode;
  // Runs only once target and mode are final, so it judges the mode that will actually be used.
  sync_output_profile_for_mode(setup.settings, setup.profile_index);
  if (options.columns) setup.settings.columns = *options.columns;
  // An explicit row count switches auto_rows off so the value is kept. --columns leaves auto_rows
  // as it was.
  if (options.rows) {
    setup.settings.rows = *options.rows;
    setup.settings.auto_rows = false;
  }
  return Result<ConversionSetup>::ok(std::move(setup));
}

Status check_setting_edits(const CliOptions& options, std::span<const SavedEffectsPreset> saved_looks) {
  // Starts from the same settings a default ConversionSetup holds, so no profile is needed; only
  // the edits' own errors are found.
  ConversionSettings settings = settings_for_profile();
  for (const SettingEdit& edit : options.setting_edits) {
    if (Status applied = apply_setting_edit(settings, edit, saved_looks); !applied) return applied;
  }
  return Status::ok(Done{});
}

Result<ConversionSetup> load_conversion_setup(const CliOptions& options,
                                              std::span<const SavedEffectsPreset> saved_looks) {
  using Loaded = Result<ConversionSetup>;
  std::optional<AppProfile> profile;
  if (options.profile) {
    auto loaded = read_profile_file(*options.profile);
    if (!loaded) return Loaded::fail(fmt::format("Failed to load profile: {}", loaded.error()));
    profile = std::move(loaded).value();
  }
  auto applied = apply_cli_settings(options, profile, saved_looks);
  // A failed apply is passed on as is, without the "Failed to load" prefix, since it is a usage
  // error.
  if (!applied) return applied;
  ConversionSetup setup = std::move(applied).value();
  if (options.font) {
    auto bank = import_font_bank(*options.font);
    if (!bank) return Loaded::fail(fmt::format("Failed to load Mode 4 font: {}", bank.error()));
    // The bank is held as a shared const FontBank, so each input's RenderRequest can point at one
    // copy through setup.custom_font.
    setup.custom_font = std::make_shared<const FontBank>(bank.value());
  }
  return Loaded::ok(std::move(setup));
}

}  // namespace quib
