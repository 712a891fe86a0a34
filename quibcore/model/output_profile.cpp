/*
 * Looks up profile descriptors by index and names colour modes.
 */
#include "quibcore/model/output_profile.h"

#include <cassert>

namespace quib {

const OutputProfile& current_profile(std::size_t index) {
  assert(index < OUTPUT_PROFILE_COUNT && "profile index is set only through set_output_profile");
  // When asserts are compiled out, an out-of-range index returns the last profile, AVATAR, instead
  // of reading past the table.
  return OUTPUT_PROFILES[index < OUTPUT_PROFILE_COUNT ? index : OUTPUT_PROFILE_COUNT - 1];
}

std::string_view color_mode_name(std::uint8_t color_mode) {
  switch (color_mode) {
    case COLOR_MODE_ICE: return "16-color iCE";
    case COLOR_MODE_ANSI_256: return "256-color ANSI";
    default: return "16-color DOS";
  }
}

}  // namespace quib
