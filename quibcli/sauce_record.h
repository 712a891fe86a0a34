#pragma once
// The SAUCE 00 record that art packs put after a text-mode file: an end-of-file byte (0x1A) and 128
// bytes naming the piece, its author and group, the date and how a viewer should show it.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "quibapp/export/output_formats.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

inline constexpr std::size_t SAUCE_RECORD_SIZE = 128;
inline constexpr std::size_t SAUCE_TITLE_LENGTH = 35;
inline constexpr std::size_t SAUCE_AUTHOR_LENGTH = 20;
inline constexpr std::size_t SAUCE_GROUP_LENGTH = 20;

struct SauceFields {
  std::string title;   // CP437 bytes, at most SAUCE_TITLE_LENGTH
  std::string author;  // CP437 bytes, at most SAUCE_AUTHOR_LENGTH
  std::string group;   // CP437 bytes, at most SAUCE_GROUP_LENGTH
  std::string date;    // "CCYYMMDD"
};

// "CCYYMMDD" of the local day at `when`; of the UTC day when SOURCE_DATE_EPOCH is set (the
// reproducible-builds convention), so an art pack can be rebuilt byte for byte.
std::string sauce_date(std::time_t when);

// Appends the end-of-file byte and the record describing `grid` as a file of `format` in
// `color_mode`. Fails for PNG, which SAUCE does not describe here, and for BIN of an odd width,
// which SAUCE stores as half the width.
Status append_sauce(std::vector<std::uint8_t>& file, OutputFormat format, const PreviewGrid& grid,
                    std::uint8_t color_mode, const SauceFields& fields);

}  // namespace quib
