#include "quibcore/model/conversion_settings.h"

namespace quib {

ConversionSettings settings_for_profile() {
  ConversionSettings settings;
  // Spelled out so the start-up target does not silently follow a change of the record defaults.
  settings.columns = 80;
  settings.auto_rows = true;
  settings.use_ice = true;
  settings.use_ansi_256 = false;
  return settings;
}

}  // namespace quib
