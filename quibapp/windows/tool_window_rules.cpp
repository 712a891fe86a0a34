/*
 * Works out what the Conversion Controls, Render Styles and Postrender windows show and queue,
 * without drawing anything. The text helpers build their lines from the settings and from preset
 * lookups. The Mode 4 font helpers change the app's custom font fields and status line, and queue
 * a render job only when a source image is loaded. A local strict UTF-8 check decides whether a
 * font file name is shown or replaced by the built-in text.
 */
#include "quibapp/windows/tool_window_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "quibcore/model/enums.h"
#include "quibcore/model/output_target.h"
#include "quibapp/fonts/font_import.h"
#include "quibapp/shell/quib_app.h"

namespace quib {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  // Each lead byte fixes how many continuation bytes follow and which payload bits it gives. Leads
  // 0xC0, 0xC1 and 0xF5 and above are refused outright. Example: E2 82 AC gives 0x2, then 0x82,
  // then cp 0x20AC, which is accepted.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07u;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must be below the size. A
    // sequence cut off at the end of the name fails here.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Three- and four-byte overlong forms and surrogates only show after decoding. Two-byte
    // overlongs were already excluded by starting the lead range at 0xC2.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// A change to the edge outline takes the conversion job even when other controls changed too. A
// frame with no change queues nothing.
std::optional<std::string_view> conversion_controls_job(bool edge_outline_changed, bool other_changed) {
  if (edge_outline_changed) return JOB_CONVERSION_CONTROLS;
  if (other_changed) return JOB_ANSI_PREVIEW;
  return std::nullopt;
}

// A value below GRID_MIN_CELLS is raised to it and one above GRID_MAX_CELLS is lowered to it, and
// both return true. A value already in range is left alone and returns false.
bool clamp_grid_extent(std::uint64_t& value) {
  const std::uint64_t clamped = std::clamp(value, GRID_MIN_CELLS, GRID_MAX_CELLS);
  const bool changed = clamped != value;
  value = clamped;
  return changed;
}

std::string mode4_font_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::string(BUILTIN_FONT_TEXT);
  const std::string name = path->filename().native();
  // An empty file name, from a path ending in a separator, and bytes that are not valid UTF-8 both
  // fall back to the built-in text, so the label never carries undecodable bytes.
  if (name.empty() || !valid_utf8(name)) return std::string(BUILTIN_FONT_TEXT);
  return fmt::format("Loaded: {}", name);
}

const FileFilter& mode4_font_filter() {
  // The function-local static is built once, on the first call, and the returned reference stays
  // valid for the rest of the program.
  static const FileFilter filter{"Mode 4 fonts", {"fnt", "fon", "bin", "xb", "xbin", "adf"}};
  return filter;
}

void load_mode4_font(QuibApp& app, const std::filesystem::path& path) {
  Result<FontBank> bank = import_font_bank(path);
  if (!bank) {
    app.status = fmt::format("Failed to load Mode 4 font: {}", bank.error());
    return;
  }
  // The app's folder, path and bank change only after a successful import, and together, so the
  // path shown always matches the bank in use.
  app.last_open_dir = path.parent_path();
  app.custom_font_path = path;
  // The bank is held as a shared pointer to const, so anyone still holding the previous pointer
  // keeps it alive while the app switches to the new one.
  app.custom_font = std::make_shared<const FontBank>(std::move(bank).value());
  app.status = fmt::format("Loaded Mode 4 font: {}", path.string());
  // Without a source image there is nothing to re-render, so no job is queued and only the status
  // line changes.
  if (app.source_loaded()) app.queue_render_job(JOB_CUSTOM_FONT);
}

void use_builtin_mode4_font(QuibApp& app) {
  app.custom_font.reset();
  app.custom_font_path.reset();
  app.status = std::string(STATUS_FONT_REVERTED);
  if (app.source_loaded()) app.queue_render_job(JOB_REVERT_FONT);
}

std::array<std::string, 4> conversion_status_lines(const ConversionSettings& settings,
                                                   const OutputProfile& profile, bool source_loaded,
                                                   std::uint64_t last_grid_height) {
  const GeometricScanSettings& scan = settings.geometric_scan;
  return {
      fmt::format("Conversion: {} | Output: {} | Sampling: {}", conversion_mode_label(settings.mode),
                  profile.label, scan_resolution_status_text(scan.scan_resolution)),
      fmt::format("Metric: {} | Outline: {} @ {}", color_metric_label(scan.color_metric),
                  edge_mode_label(scan.edge_mode), scan.edge_outline_strength),
      fmt::format("Render Style: {} | Postrender: {}", current_render_style_name(settings.render_style),
                  current_post_render_name(settings.post_render)),
      fmt::format("Target: {} | Limit: {} x {}",
                  current_target_text(settings, source_loaded, last_grid_height), GRID_MAX_CELLS,
                  GRID_MAX_CELLS),
  };
}

std::string_view render_style_description(const RenderStyleSettings& style) {
  // A settings record that matches a built-in preset gets that preset's description. Any other mix
  // gets the generic custom text.
  const RenderStylePreset* preset = render_style_preset_for_settings(style);
  return preset != nullptr ? preset->description
                           : "Custom render-style mix based on the tutorial heuristics.";
}

std::string_view post_render_description(const PostRenderSettings& settings) {
  const PostRenderPreset* preset = post_render_preset_for_settings(settings);
  return preset != nullptr ? preset->description : "Custom cell-space cleanup and style shaping.";
}

std::string render_style_status_line(const RenderStyleSettings& style) {
  // The {:.2f} format prints two decimals, so 0.5 shows as 0.50.
  return fmt::format("Current: {} | Outline {:.2f} | Split {:.2f}", current_render_style_name(style),
                     style.outline_priority, style.black_separator_bias);
}

std::string post_render_status_line(const PostRenderSettings& settings) {
  return fmt::format("Current: {} | Enabled: {} | Contrast {:.2f}", current_post_render_name(settings),
                     settings.enabled ? "Yes" : "No", settings.contrast_push);
}

}  // namespace quib
