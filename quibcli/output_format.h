#pragma once
// The four kinds of file quibconvert writes, how they are named on the command line and in file
// names, and the Save menu's rules about which grids each can hold.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

enum class OutputFormat { Ansi, Xbin, Bin, Png };

// "ans", "xb", "bin", "png" as given to --format; anything else is not a format.
std::optional<OutputFormat> output_format_from_name(std::string_view name);

// From a file name's extension, any case: .ans, .xb or .xbin, .bin, .png.
std::optional<OutputFormat> output_format_from_extension(const std::filesystem::path& path);

// The format a profile's own file family asks for when nothing else names one: XBIN for the XBIN
// profile, BIN for BinaryText, ANSI for the ANSI, ANSI 256 and AVATAR profiles.
OutputFormat default_output_format(std::size_t profile_index);

// ".ans", ".xb", ".bin", ".png": the extensions of the Save menu's default file names.
std::string_view output_extension(OutputFormat format);

// The Save menu's checks, in its order, with its messages: no cells, ANSI or BIN of a Mode 4 grid,
// BIN of a 256-colour grid.
Status check_output_format(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode);

// The file the Save menu would write, and its success message for `path`. The ANSI writer is
// chosen by the colour mode. Failures read like the Save menu's ("Failed to save ANSI: ...").
struct OutputFile {
  std::vector<std::uint8_t> bytes;
  std::string saved_message;
};
Result<OutputFile> output_file_for_grid(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode,
                                        const std::filesystem::path& path);

// "ANSI", "ANSI-256", "BIN", "XBIN", "PNG": how messages name a save.
std::string_view output_format_label(OutputFormat format, std::uint8_t color_mode);

}  // namespace quib
