/*
 * Gathers every save format into one table indexed by OutputFormat and sends each save through it.
 * A save passes check_output_format (empty grid, then the row's Mode 4 and 256-colour refusals),
 * then the row's optional file-name check, then the row's encode function, and finally the file
 * write. Failures after the first check are wrapped by save_failure with the format's label. Each
 * encoder returns a format string for the success message, which output_file_for_grid fills with
 * the path. Lookups by name, extension or profile all scan or index the same ROWS array.
 */
#include "quibapp/export/output_formats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"
#include "quibapp/export/xbin_writer.h"
#include "quibapp/io/atomic_file.h"
#include "quibcore/model/output_profile.h"

namespace quib {
namespace {

using Encoded = Result<EncodedOutput>;

// Picks the writer by colour mode: a 256-colour grid goes to the ANSI-256 writer, whose bytes are
// taken as they are, and every other mode goes to the 16-colour writer, whose error is passed on
// for checked_encode to prefix.
Encoded encode_ansi(const PreviewGrid& grid, std::uint8_t color_mode) {
  if (color_mode == COLOR_MODE_ANSI_256) return Encoded::ok({ansi256_file_bytes(grid), "Saved ANSI-256: {}"});
  auto bytes = ansi16_file_bytes(grid);
  if (!bytes) return Encoded::fail(bytes.error());
  return Encoded::ok({std::move(bytes).value(), "Saved ANSI: {}"});
}

// Ignores the colour mode because check_output_format has already refused 256-colour grids for BIN
// through the row's color256_refusal.
Encoded encode_bin(const PreviewGrid& grid, std::uint8_t) {
  return Encoded::ok({bin_file_bytes(grid), "Saved BIN: {}"});
}

// The message follows what xbin_file_bytes actually wrote, so a Mode 4 grid reports its custom
// font even in 256-colour mode, because the kind tests mode4 first.
std::string_view xbin_saved_message(XbinKind kind) {
  switch (kind) {
    case XbinKind::Mode4Font: return "Saved XBIN with custom font: {}";
    case XbinKind::Reduced256: return "Saved XBIN: {} (ANSI-256 reduced to a custom 16-color palette)";
    // Palette16 breaks out to the plain message after the switch.
    case XbinKind::Palette16: break;
  }
  return "Saved XBIN: {}";
}

// The kind is read before the file is moved out, because the message is chosen from it.
Encoded encode_xbin(const PreviewGrid& grid, std::uint8_t color_mode) {
  auto file = xbin_file_bytes(grid, color_mode);
  if (!file) return Encoded::fail(file.error());
  const XbinKind kind = file.value().kind;
  return Encoded::ok({std::move(file).value().bytes, xbin_saved_message(kind)});
}

// Ignores the colour mode: the raster takes each cell's stored RGBA colours, not its palette
// indices.
Encoded encode_png_preview(const PreviewGrid& grid, std::uint8_t) {
  auto png = encode_png(preview_to_color_image(grid));
  if (!png) return Encoded::fail(png.error());
  return Encoded::ok({std::move(png).value(), "Saved PNG: {}"});
}

// Refusal texts referenced from the table; a row whose refusal is empty accepts that kind of grid.
constexpr std::string_view MODE4_NOT_ANSI =
    "Mode 4 uses a custom XBIN font. Save XBIN or PNG instead of ANSI.";
constexpr std::string_view MODE4_NOT_BIN = "Mode 4 uses a custom XBIN font. BIN cannot store that font data.";
constexpr std::string_view BIN_16_ONLY =
    "BIN export only supports 16-color output. Use Save ANSI-256 or Save XBIN.";

// In enum order, so that a format is its own index.
constexpr std::array<OutputFormatRow, 4> ROWS{{
    {OutputFormat::Ansi, "ans", ".ans", "", "ANSI", "ANSI-256", MODE4_NOT_ANSI, "", nullptr, encode_ansi},
    {OutputFormat::Bin, "bin", ".bin", "", "BIN", "BIN", MODE4_NOT_BIN, BIN_16_ONLY, nullptr, encode_bin},
    {OutputFormat::Xbin, "xb", ".xb", ".xbin", "XBIN", "XBIN", "", "", nullptr, encode_xbin},
    {OutputFormat::Png, "png", ".png", "", "PNG", "PNG", "", "", check_png_file_name, encode_png_preview},
}};

// Lowercases ASCII only, whatever the locale, so ".PNG" or ".Xb" match the table's lowercase
// extensions; other bytes pass unchanged.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// Prefixes the error with the label for the colour mode, e.g. "Failed to save ANSI-256: ...".
template <class T>
Result<T> save_failure(OutputFormat format, std::uint8_t color_mode, const std::string& error) {
  return Result<T>::fail(
      fmt::format("Failed to save {}: {}", output_format_label(format, color_mode), error));
}

// The writer's bytes for a grid the format can hold, or the message saying why not.
Result<EncodedOutput> checked_encode(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode) {
  // The check's own message is passed as it is; only encoder errors get the "Failed to save"
  // prefix.
  if (Status allowed = check_output_format(format, grid, color_mode); !allowed) {
    return Result<EncodedOutput>::fail(allowed.error());
  }
  auto encoded = output_format_row(format).encode(grid, color_mode);
  if (!encoded) return save_failure<EncodedOutput>(format, color_mode, encoded.error());
  return encoded;
}

}  // namespace

std::span<const OutputFormatRow> output_format_rows() {
  return ROWS;
}

// Indexes ROWS directly by the enum value; the assertion checks that order in debug builds only,
// and release builds rely on it.
const OutputFormatRow& output_format_row(OutputFormat format) {
  const auto index = static_cast<std::size_t>(format);
  assert(index < ROWS.size() && ROWS[index].format == format && "the table is in enum order");
  return ROWS[index];
}

// Exact, case-sensitive match on the --format name, so "ANS" or "xbin" give nullopt.
std::optional<OutputFormat> output_format_from_name(std::string_view name) {
  for (const OutputFormatRow& row : ROWS) {
    if (row.name == name) return row.format;
  }
  return std::nullopt;
}

// Uses the last extension only, lowercased: "art.XBIN" gives Xbin through other_extension and
// "notes.tar.png" gives Png.
std::optional<OutputFormat> output_format_from_extension(const std::filesystem::path& path) {
  const std::string extension = ascii_lower(path.extension().string());
  // Needed before the scan: three rows have an empty other_extension, so an extensionless name
  // would otherwise match Ansi.
  if (extension.empty()) return std::nullopt;
  for (const OutputFormatRow& row : ROWS) {
    if (row.extension == extension || row.other_extension == extension) return row.format;
  }
  return std::nullopt;
}

// Only the XBIN and BinaryText profile formats map elsewhere; every other profile format falls
// back to ANSI.
OutputFormat default_output_format(std::size_t profile_index) {
  switch (current_profile(profile_index).format) {
    case PROFILE_FORMAT_XBIN: return OutputFormat::Xbin;
    case PROFILE_FORMAT_BINARY_TEXT: return OutputFormat::Bin;
    default: return OutputFormat::Ansi;
  }
}

std::string_view output_extension(OutputFormat format) {
  return output_format_row(format).extension;
}

// Only COLOR_MODE_ANSI_256 selects label_256; for BIN, XBIN and PNG it reads the same as label.
std::string_view output_format_label(OutputFormat format, std::uint8_t color_mode) {
  const OutputFormatRow& row = output_format_row(format);
  return color_mode == COLOR_MODE_ANSI_256 ? row.label_256 : row.label;
}

// The order of checks decides the message: an empty grid is reported first, then Mode 4, then 256
// colours, so a Mode 4 grid in 256-colour mode saved as BIN gets the Mode 4 text.
Status check_output_format(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode) {
  if (grid.cells.empty()) return Status::fail(std::string(NOTHING_TO_SAVE));
  const OutputFormatRow& row = output_format_row(format);
  if (grid.mode4 && !row.mode4_refusal.empty()) return Status::fail(std::string(row.mode4_refusal));
  if (color_mode == COLOR_MODE_ANSI_256 && !row.color256_refusal.empty()) {
    return Status::fail(std::string(row.color256_refusal));
  }
  return Status::ok(Done{});
}

Result<OutputFile> output_file_for_grid(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode,
                                        const std::filesystem::path& path) {
  auto encoded = checked_encode(format, grid, color_mode);
  if (!encoded) return Result<OutputFile>::fail(encoded.error());
  // saved views one of the encoders' string literals, so it stays valid after the bytes are moved
  // out.
  const std::string_view saved = encoded.value().saved;
  // The success text is a runtime format with one field, e.g. "Saved BIN: {}" and path "a.bin"
  // give "Saved BIN: a.bin".
  return Result<OutputFile>::ok(
      {std::move(encoded).value().bytes, fmt::format(fmt::runtime(saved), path.string())});
}

Result<std::string> save_output_file(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode,
                                     const std::filesystem::path& path) {
  const OutputFormatRow& row = output_format_row(format);
  // Checked before the file name, so an empty grid reports that there is nothing to save rather
  // than a bad extension.
  if (Status allowed = check_output_format(format, grid, color_mode); !allowed) {
    return Result<std::string>::fail(allowed.error());
  }
  // Only the PNG row has a path check; the other formats accept any name.
  if (row.check_save_path != nullptr) {
    if (Status named = row.check_save_path(path); !named) {
      return save_failure<std::string>(format, color_mode, named.error());
    }
  }
  auto file = output_file_for_grid(format, grid, color_mode, path);
  if (!file) return Result<std::string>::fail(file.error());
  // Nothing is written until encoding has succeeded, and a write error gets the same "Failed to
  // save" prefix.
  if (Status written = write_file_atomically(path, file.value().bytes); !written) {
    return save_failure<std::string>(format, color_mode, written.error());
  }
  return Result<std::string>::ok(std::move(file.value().saved_message));
}

}  // namespace quib
