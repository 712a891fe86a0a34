/*
 * Keeps the profile index and the colour flags of ConversionSettings in step, and sizes the output
 * grid. set_output_profile is the only writer of the index shown here, and
 * sync_output_profile_for_mode goes through it to force XBIN in Mode 4. output_grid_size clamps
 * the columns and either clamps the stored rows or derives the rows from the image aspect.
 */
#include "quibcore/model/output_target.h"

#include <algorithm>
#include <cmath>

#include "quibcore/model/output_profile.h"

namespace quib {

void set_output_profile(ConversionSettings& settings, std::size_t& profile_index, std::size_t index) {
  // An index of 9 becomes 5 (AVATAR). The DOS blink profiles leave both colour flags false.
  profile_index = std::min(index, OUTPUT_PROFILE_COUNT - 1);
  const OutputProfile& profile = current_profile(profile_index);
  settings.use_ice = profile.color_mode == COLOR_MODE_ICE;
  settings.use_ansi_256 = profile.color_mode == COLOR_MODE_ANSI_256;
}

bool sync_output_profile_for_mode(ConversionSettings& settings, std::size_t& profile_index) {
  // Returning false when nothing changed lets the caller react only to a real profile switch.
  if (settings.mode != ConversionMode::XbinFont || profile_index == PROFILE_XBIN) {
    return false;
  }
  set_output_profile(settings, profile_index, PROFILE_XBIN);
  return true;
}

std::string current_target_text(const ConversionSettings& settings, bool source_loaded,
                                std::uint64_t last_grid_height) {
  // Without a loaded source the stored rows are shown even when auto rows are on, and a grid
  // height of 0 is shown as 1.
  const std::uint64_t rows =
      settings.auto_rows && source_loaded ? std::max<std::uint64_t>(last_grid_height, 1) : settings.rows;
  return std::to_string(settings.columns) + "x" + std::to_string(rows);
}

namespace {

std::uint64_t clamp_cells(std::uint64_t count) { return std::clamp(count, GRID_MIN_CELLS, GRID_MAX_CELLS); }

// The cell aspect: 8/16 for the 8x16 resolutions and 4/8 for 4x8, the same either way.
constexpr float CELL_ASPECT = 0.5f;

}  // namespace

GridSize output_grid_size(const ConversionSettings& settings, std::uint64_t image_width,
                          std::uint64_t image_height) {
  GridSize size;
  size.columns = clamp_cells(settings.columns);
  if (!settings.auto_rows) {
    size.rows = clamp_cells(settings.rows);
    return size;
  }
  // Example: an 800x600 image at 80 columns gives a ratio of 0.75, and 80 * 0.75 * 0.5 = 30 rows.
  // A zero width gives inf, or NaN when the height is also zero.
  const float ratio = static_cast<float>(image_height) / static_cast<float>(image_width);
  const float rows = std::round(static_cast<float>(size.columns) * ratio * CELL_ASPECT);
  // Clamp in float: an empty image gives inf or NaN here, which must not reach the integer cast.
  if (!(rows >= static_cast<float>(GRID_MIN_CELLS))) {
    size.rows = GRID_MIN_CELLS;
  } else if (rows >= static_cast<float>(GRID_MAX_CELLS)) {
    size.rows = GRID_MAX_CELLS;
  } else {
    size.rows = static_cast<std::uint64_t>(rows);
  }
  return size;
}

}  // namespace quib
