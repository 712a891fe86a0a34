#pragma once
// The output formats, in one table shared by the Save menu and quibconvert: how each is named on the
// command line and in file names, which grids it can hold, the writer that makes its bytes and the
// messages that report it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/model/preview_grid.h"
#include "quibcore/util/result.h"

namespace quib {

// In the Save menu's order, top to bottom; the menu's widget ids are these values.
enum class OutputFormat { Ansi, Bin, Xbin, Png };

// The writer's bytes and the success message, a format string with one field for the path.
struct EncodedOutput {
  std::vector<std::uint8_t> bytes;
  std::string_view saved;
};

struct OutputFormatRow {
  OutputFormat format;
  std::string_view name;              // as given to --format
  std::string_view extension;         // of default file names
  std::string_view other_extension;   // also read as this format, or empty
  std::string_view label;             // how messages and buttons name it
  std::string_view label_256;         // the same for a 256-colour grid
  std::string_view mode4_refusal;     // why a Mode 4 grid cannot be saved so, or empty
  std::string_view color256_refusal;  // why a 256-colour grid cannot be saved so, or empty
  // The Save menu's check of the chosen file name, or null: the image export goes by the extension.
  Status (*check_save_path)(const std::filesystem::path& path);
  Result<EncodedOutput> (*encode)(const PreviewGrid& grid, std::uint8_t color_mode);
};

std::span<const OutputFormatRow> output_format_rows();
const OutputFormatRow& output_format_row(OutputFormat format);

inline constexpr std::string_view NOTHING_TO_SAVE = "No ANSI data to save yet.";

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

// Writes that file to `path`, replacing it whole, and gives the success message; failures as above.
// A PNG file's name must end in .png.
Result<std::string> save_output_file(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode,
                                     const std::filesystem::path& path);

// "ANSI", "ANSI-256", "BIN", "XBIN", "PNG": how messages name a save.
std::string_view output_format_label(OutputFormat format, std::uint8_t color_mode);

}  // namespace quib
