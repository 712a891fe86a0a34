#pragma once
// Decisions of the Conversion Controls, Render Styles and Postrender windows that are more than
// drawing: job labels, clamping, preset names and the status texts. No GUI toolkit here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/shell/file_dialogs.h"

namespace quib {

struct QuibApp;

inline constexpr std::string_view JOB_CONVERSION_CONTROLS = "Applying conversion controls";
inline constexpr std::string_view JOB_ANSI_PREVIEW = "Updating ANSI preview";
inline constexpr std::string_view JOB_RENDER_STYLE = "Applying render style";
inline constexpr std::string_view JOB_POST_RENDER = "Applying postrender";
inline constexpr std::string_view JOB_CUSTOM_FONT = "Applying custom Mode 4 font";
inline constexpr std::string_view JOB_REVERT_FONT = "Reverting Mode 4 font";

inline constexpr std::string_view STATUS_MODE4_XBIN =
    "Mode 4 uses the XBIN target with a protected custom font bank.";
inline constexpr std::string_view STATUS_FONT_REVERTED =
    "Reverted Mode 4 to the built-in protected XBIN font.";
inline constexpr std::string_view BUILTIN_FONT_TEXT = "Built-in protected XBIN font";

// The job a Conversion Controls frame queues: the edge outline controls win over everything else.
std::optional<std::string_view> conversion_controls_job(bool edge_outline_changed, bool other_changed);

// Clamps a stored column or row count to 1..500; true when that changed it.
bool clamp_grid_extent(std::uint64_t& value);

// "Loaded: {file name}", or the built-in bank's text when none is loaded or the name is not UTF-8.
std::string mode4_font_text(const std::optional<std::filesystem::path>& path);

// The filter of the Mode 4 font dialog.
const FileFilter& mode4_font_filter();

// Imports the bank at `path` into the app and says so on the status line; a failure leaves the
// bank in use as it was.
void load_mode4_font(QuibApp& app, const std::filesystem::path& path);
// Drops the loaded bank and returns to the built-in one.
void use_builtin_mode4_font(QuibApp& app);

// The four lines under "Status" in Conversion Controls.
std::array<std::string, 4> conversion_status_lines(const ConversionSettings& settings,
                                                   const OutputProfile& profile, bool source_loaded,
                                                   std::uint64_t last_grid_height);

// The description line of the Render Styles and Postrender windows.
std::string_view render_style_description(const RenderStyleSettings& style);
std::string_view post_render_description(const PostRenderSettings& settings);

// "Current: {} | Outline {:.2} | Split {:.2}".
std::string render_style_status_line(const RenderStyleSettings& style);
// "Current: {} | Enabled: Yes|No | Contrast {:.2}".
std::string post_render_status_line(const PostRenderSettings& settings);

}  // namespace quib
