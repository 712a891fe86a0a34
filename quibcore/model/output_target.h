#pragma once
// How the conversion settings and the current output profile constrain each other, and the size
// of the grid a conversion produces.

#include <cstddef>
#include <cstdint>
#include <string>

#include "quibcore/model/conversion_settings.h"

namespace quib {

inline constexpr std::uint64_t GRID_MIN_CELLS = 1;
inline constexpr std::uint64_t GRID_MAX_CELLS = 500;

// Stores min(index, 5) in `profile_index` and mirrors the profile's colour mode into use_ice and
// use_ansi_256.
void set_output_profile(ConversionSettings& settings, std::size_t& profile_index, std::size_t index);

// Mode 4 is locked to the XBIN profile: switches to it and returns true when the mode is XbinFont
// and another profile is current; otherwise changes nothing and returns false.
bool sync_output_profile_for_mode(ConversionSettings& settings, std::size_t& profile_index);

// "{columns}x{rows}": the rows are the last converted grid's height (at least 1) while auto rows
// are on and a source image is loaded, else the stored rows.
std::string current_target_text(const ConversionSettings& settings, bool source_loaded,
                                std::uint64_t last_grid_height);

struct GridSize {
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;

  friend bool operator==(const GridSize&, const GridSize&) = default;
};

// The grid a conversion of an image_width x image_height picture produces: columns and rows
// clamped to 1..500, rows derived from the aspect ratio (cells are twice as tall as wide) when
// auto_rows is on.
GridSize output_grid_size(const ConversionSettings& settings, std::uint64_t image_width,
                          std::uint64_t image_height);

}  // namespace quib
