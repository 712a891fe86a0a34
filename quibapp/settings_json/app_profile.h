#pragma once
// A profile file: the complete conversion settings and the chosen output profile.

#include <cstdint>
#include <string>
#include <string_view>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/util/result.h"

namespace quib {

inline constexpr std::uint32_t APP_PROFILE_VERSION = 1;

struct AppProfile {
  std::uint32_t version = APP_PROFILE_VERSION;
  std::uint64_t selected_profile = DEFAULT_PROFILE_INDEX;  // may exceed 5 in a file; clamped on use
  ConversionSettings settings = settings_for_profile();

  friend bool operator==(const AppProfile&, const AppProfile&) = default;
};

// The profile document, or why it cannot be written (a value JSON cannot hold).
Result<std::string> app_profile_to_json(const AppProfile& profile);

// Parses a profile document. Any version number is accepted here; the caller decides which it
// supports.
Result<AppProfile> app_profile_from_json(std::string_view text);

}  // namespace quib
