/*
 * Maps OutputFormat values to and from their names, extensions and labels, and turns a preview
 * grid into an output file's bytes plus its save message. output_file_for_grid first runs
 * check_output_format, which rejects grids a format cannot store, then dispatches to the ANSI-16,
 * ANSI-256, BIN, XBIN or PNG writer. Writer failures are wrapped by save_failure as "Failed to
 * save <label>: <error>", using the label output_format_label gives. Each switch on the format
 * falls back to ANSI values for a value outside its cases.
 */
#include "quibcli/output_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "quibcore/model/output_profile.h"
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"
#include "quibapp/export/xbin_writer.h"

namespace quib {
namespace {

struct FormatName {
  std::string_view name;
  OutputFormat format;
};

// output_format_from_name compares against these names exactly, so the lookup is case-sensitive.
// Only output_format_from_extension lowercases its text before looking here.
constexpr std::array<FormatName, 4> FORMAT_NAMES{{
    {"ans", OutputFormat::Ansi},
    {"xb", OutputFormat::Xbin},
    {"bin", OutputFormat::Bin},
    {"png", OutputFormat::Png},
}};

// Changes only ASCII A-Z and leaves every other byte alone, so UTF-8 sequences pass through and
// the locale plays no part.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// Palette16 breaks out of the switch to the plain "Saved XBIN" message.
std::string xbin_saved_message(XbinKind kind, const std::filesystem::path& path) {
  switch (kind) {
    case XbinKind::Mode4Font: return fmt::format("Saved XBIN with custom font: {}", path.string());
    case XbinKind::Reduced256:
      return fmt::format("Saved XBIN: {} (ANSI-256 reduced to a custom 16-color palette)", path.string());
    case XbinKind::Palette16: break;
  }
  return fmt::format("Saved XBIN: {}", path.string());
}

Result<OutputFile> save_failure(OutputFormat format, std::uint8_t color_mode, const std::string& error) {
  return Result<OutputFile>::fail(
      fmt::format("Failed to save {}: {}", output_format_label(format, color_mode), error));
}

}  // namespace

std::optional<OutputFormat> output_format_from_name(std::string_view name) {
  for (const FormatName& entry : FORMAT_NAMES) {
    if (entry.name == name) return entry.format;
  }
  return std::nullopt;
}

std::optional<OutputFormat> output_format_from_extension(const std::filesystem::path& path) {
  // extension() keeps the dot. For example "Art.XB" gives ".xb", then the name "xb", then Xbin.
  // ".xbin" is tested first because the table has no such name.
  const std::string extension = ascii_lower(path.extension().string());
  if (extension == ".xbin") return OutputFormat::Xbin;
  // Catches both no extension ("") and a lone ".", which would otherwise look up an empty name.
  if (extension.size() < 2) return std::nullopt;
  return output_format_from_name(std::string_view(extension).substr(1));
}

// Any profile format other than XBIN or binary text falls back to ANSI.
OutputFormat default_output_format(std::size_t profile_index) {
  switch (current_profile(profile_index).format) {
    case PROFILE_FORMAT_XBIN: return OutputFormat::Xbin;
    case PROFILE_FORMAT_BINARY_TEXT: return OutputFormat::Bin;
    default: return OutputFormat::Ansi;
  }
}

std::string_view output_extension(OutputFormat format) {
  switch (format) {
    case OutputFormat::Ansi: return ".ans";
    case OutputFormat::Xbin: return ".xb";
    case OutputFormat::Bin: return ".bin";
    case OutputFormat::Png: return ".png";
  }
  return ".ans";
}

std::string_view output_format_label(OutputFormat format, std::uint8_t color_mode) {
  switch (format) {
    // ANSI is the only format whose label depends on the color mode.
    case OutputFormat::Ansi: return color_mode == COLOR_MODE_ANSI_256 ? "ANSI-256" : "ANSI";
    case OutputFormat::Xbin: return "XBIN";
    case OutputFormat::Bin: return "BIN";
    case OutputFormat::Png: return "PNG";
  }
  return "ANSI";
}

Status check_output_format(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode) {
  // Emptiness is tested first, so an empty grid gets this message for every format. XBIN and PNG
  // pass every other check; ANSI rejects Mode 4 grids, and BIN rejects both Mode 4 and ANSI-256.
  if (grid.cells.empty()) return Status::fail("No ANSI data to save yet.");
  if (format == OutputFormat::Ansi && grid.mode4) {
    return Status::fail("Mode 4 uses a custom XBIN font. Save XBIN or PNG instead of ANSI.");
  }
  if (format == OutputFormat::Bin && grid.mode4) {
    return Status::fail("Mode 4 uses a custom XBIN font. BIN cannot store that font data.");
  }
  if (format == OutputFormat::Bin && color_mode == COLOR_MODE_ANSI_256) {
    return Status::fail("BIN export only supports 16-color output. Use Save ANSI-256 or Save XBIN.");
  }
  return Status::ok(Done{});
}

Result<OutputFile> output_file_for_grid(OutputFormat format, const PreviewGrid& grid, std::uint8_t color_mode,
                                        const std::filesystem::path& path) {
  if (Status allowed = check_output_format(format, grid, color_mode); !allowed) {
    return Result<OutputFile>::fail(allowed.error());
  }
  const std::string_view label = output_format_label(format, color_mode);
  const std::string shown_path = path.string();
  switch (format) {
    case OutputFormat::Ansi: {
      // The ANSI-256 writer returns bytes directly, while the 16-color writer returns a Result
      // whose error is wrapped below.
      if (color_mode == COLOR_MODE_ANSI_256) {
        return Result<OutputFile>::ok(
            {ansi256_file_bytes(grid), fmt::format("Saved {}: {}", label, shown_path)});
      }
      auto bytes = ansi16_file_bytes(grid);
      if (!bytes) return save_failure(format, color_mode, bytes.error());
      return Result<OutputFile>::ok(
          {std::move(bytes).value(), fmt::format("Saved {}: {}", label, shown_path)});
    }
    case OutputFormat::Bin:
      return Result<OutputFile>::ok({bin_file_bytes(grid), fmt::format("Saved BIN: {}", shown_path)});
    case OutputFormat::Xbin: {
      // The XBIN writer takes the color mode and reports which kind of file it made, and that kind
      // picks the save message.
      auto file = xbin_file_bytes(grid, color_mode);
      if (!file) return save_failure(format, color_mode, file.error());
      const XbinKind kind = file.value().kind;
      return Result<OutputFile>::ok({std::move(file).value().bytes, xbin_saved_message(kind, path)});
    }
    case OutputFormat::Png: {
      // The PNG is drawn from the grid itself by preview_to_color_image.
      auto png = encode_png(preview_to_color_image(grid));
      if (!png) return save_failure(format, color_mode, png.error());
      return Result<OutputFile>::ok({std::move(png).value(), fmt::format("Saved PNG: {}", shown_path)});
    }
  }
  // Reached only for a format value outside the four cases above.
  return save_failure(format, color_mode, "unknown format");
}

}  // namespace quib
