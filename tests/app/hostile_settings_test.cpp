// Profile files edited by hand (or by someone hostile) hold values no slider offers. Each document
// here goes through the real profile reader and then a whole render job; the job must end with a
// grid inside the product's limits. A value that made a stage loop without bound would hang the
// test, which the test timeout turns into a failure.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quibcore/color/palette.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/output_target.h"
#include "quibapp/render_job/render_job.h"
#include "quibapp/settings_files/profile_file.h"
#include "quibapp/settings_json/app_profile.h"

namespace quib {
namespace {

using Bytes = PixelBytes;
using nlohmann::json;

constexpr double kHugeFloat = 3.4028234663852886e38;  // the largest 32-bit float
// Counts at the largest unsigned JSON value, so every size and radius must be clamped.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

// Hard edges, a gradient and a few saturated pixels, so every filter and edge map has work to do.
Bytes test_image(std::uint64_t width, std::uint64_t height) {
  Bytes rgba;
  rgba.reserve(width * height * 4);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      // A 4 x 3 checkerboard of bands: for 13 x 9, pixel (4, 0) gives 16 / 13 + 0 = 1, which is
      // odd, so red is 10. Green ramps along x, and blue is 255 on every third diagonal and a
      // vertical ramp elsewhere.
      const bool block = (x * 4 / width + y * 3 / height) % 2 == 0;
      rgba.push_back(block ? 240 : 10);
      rgba.push_back(static_cast<std::uint8_t>(x * 255 / width));
      rgba.push_back(static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : y * 255 / height));
      rgba.push_back(255);
    }
  }
  return rgba;
}

// The default profile document as a tree, to be edited like a text editor would.
json default_document() {
  // The default profile is serialised and parsed back, so each edit starts from a document that
  // the real reader accepts.
  return json::parse(app_profile_to_json(AppProfile{}).value());
}

// Every float of a settings record set to `value`.
void set_floats(json& record, double value) {
  for (auto& [key, node] : record.items()) {
    // Only the record's direct keys are visited, and only values stored as floats change;
    // integers, booleans, strings, arrays and nested objects are left as they are.
    if (node.is_number_float()) node = value;
  }
}

// Every unsigned number of a record (counts, radii, levels; not the colour arrays) set to `value`.
void set_counts(json& record, std::uint64_t value) {
  for (auto& [key, node] : record.items()) {
    // Colour arrays are JSON arrays, not numbers, so their components keep their values; only
    // unsigned numbers are replaced.
    if (node.is_number_unsigned()) node = value;
  }
}

// The ramp entries `count` times over, with codes and coverages from 0 to 255.
json ramp_of(std::size_t count) {
  json entries = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // For example, i = 7 gives enabled true, code 259 % 256 = 3 and coverage 371 % 256 = 115.
    // Every fifth entry, starting with the first, is disabled, and coverages reach 255, beyond a
    // percentage.
    entries.push_back({{"enabled", i % 5 != 0},
                       {"code", (i * 37) % 256},
                       {"coverage_percent", (i * 53) % 256}});
  }
  return {{"entries", entries}};
}

struct HostileCase {
  const char* name;
  // Receives document["settings"] and edits it in place.
  std::function<void(json& settings)> edit;
  bool large_image = false;  // sizes and radii that only show their cost on a big picture
  std::vector<std::uint8_t> only_codes = {};  // the glyphs the grid may hold; empty: any
};

// Every record's floats at the value, for the cases that push all strengths at once.
void all_floats(json& settings, double value) {
  // dither_strength sits directly in the settings, while the other floats sit inside the named
  // records; post_render is also enabled, since its values would otherwise sit in a disabled
  // record.
  settings["dither_strength"] = value;
  for (const char* record : {"pre_render_colors", "pre_render_effects", "geometric_scan", "render_style",
                             "post_render"}) {
    set_floats(settings[record], value);
  }
  settings["post_render"]["enabled"] = true;
}

void every_effect_at_most(json& settings) {
  set_floats(settings["pre_render_effects"], kHugeFloat);
  set_counts(settings["pre_render_effects"], 255);
  // Sobel and Closing are picked from the named choices in place of None, so those stages run at
  // the extreme values.
  settings["pre_render_effects"]["edge_detect_mode"] = "Sobel";
  settings["pre_render_effects"]["morphology"] = "Closing";
}

const HostileCase kCases[] = {
    {"grid far above 500 x 500", [](json& s) {
       // One billion columns and rows, far above the 500 limit that the test checks. With
       // auto_rows off, the rows value is used as given.
       s["columns"] = 1000000000;
       s["rows"] = 1000000000;
       s["auto_rows"] = false;
     }},
    {"largest columns with automatic rows", [](json& s) { s["columns"] = kMaxCount; }},
    {"largest rows", [](json& s) {
       s["rows"] = kMaxCount;
       s["auto_rows"] = false;
       // Three columns, so that only the row count is extreme.
       s["columns"] = 3;
     }},
    {"zero columns and rows", [](json& s) {
       // Even zero must still give a grid of at least 1 x 1, which the checks below require.
       s["columns"] = 0;
       s["rows"] = 0;
       s["auto_rows"] = false;
     }},
    {"every strength at the largest float", [](json& s) { all_floats(s, kHugeFloat); }},
    {"every strength at the most negative float", [](json& s) { all_floats(s, -kHugeFloat); }},
    {"every strength at 1e38 in Mode 2", [](json& s) {
       all_floats(s, 1e38);
       s["mode"] = "CoverageRamp";
     }},
    {"every strength at -1e38 in Mode 3", [](json& s) {
       all_floats(s, -1e38);
       s["mode"] = "ReservedMode3";
       s["geometric_scan"]["scan_resolution"] = "AdaptiveMixed";
     }},
    {"every strength at 1e38 in Mode 4", [](json& s) {
       all_floats(s, 1e38);
       s["mode"] = "XbinFont";
     }},
    {"every strength zero with adaptive sampling", [](json& s) {
       all_floats(s, 0.0);
       s["geometric_scan"]["scan_resolution"] = "AdaptiveMixed";
       s["geometric_scan"]["color_metric"] = "Ciede2000";
     }},
    {"smallest positive strengths", [](json& s) { all_floats(s, 1e-45); }},
    {"colour counts and levels at 255", [](json& s) {
       set_counts(s["pre_render_colors"], 255);
       s["pre_render_colors"]["colorize_strength"] = 1.0;
       s["pre_render_colors"]["colorize_dark"] = {255, 255, 255};
       s["pre_render_colors"]["colorize_light"] = {0, 0, 0};
     }},
    {"colour counts and levels at 0", [](json& s) {
       set_counts(s["pre_render_colors"], 0);
       s["pre_render_colors"]["colorize_strength"] = 1.0;
       s["pre_render_colors"]["colorize_dark"] = {0, 0, 0};
     }},
    {"every effect at its most", every_effect_at_most},
    {"effect radii and levels at 0", [](json& s) {
       set_counts(s["pre_render_effects"], 0);
       s["pre_render_effects"]["morphology"] = "Opening";
       s["pre_render_effects"]["toon_edge_strength"] = 1.0;
     }},
    {"gamma and contrast at 0 in Lab", [](json& s) {
       s["pre_render_colors"]["gamma"] = 0.0;
       s["pre_render_colors"]["contrast"] = 0.0;
       s["pre_render_colors"]["white_level"] = 0.0;
       s["pre_render_colors"]["color_space"] = "Lab";
     }},
    {"hues far outside the circle", [](json& s) {
       for (const char* key : {"hue_rotate_deg", "grayscale_tint_hue_deg", "color_mask_hue_deg",
                               "color_replace_from_hue_deg", "color_replace_to_hue_deg", "shadows_hue_deg"}) {
         s["pre_render_colors"][key] = -kHugeFloat;
       }
       s["pre_render_colors"]["color_mask_enabled"] = true;
       s["pre_render_colors"]["color_replace_enabled"] = true;
       s["pre_render_colors"]["grayscale_tint_strength"] = 1.0;
       s["pre_render_colors"]["shadows_amount"] = 1.0;
       s["pre_render_effects"]["motion_blur"] = 1.0;
       s["pre_render_effects"]["motion_blur_angle_deg"] = kHugeFloat;
     }},
    // With no ramp entry a cell falls back to a space or a full block.
    {"empty ramp in Mode 2", [](json& s) {
       s["mode"] = "CoverageRamp";
       s["coverage_ramp"] = ramp_of(0);
     }, false, {0x20, 0xDB}},
    {"empty ramp in Mode 3", [](json& s) {
       s["mode"] = "ReservedMode3";
       s["coverage_ramp"] = ramp_of(0);
     }, false, {0x20, 0xDB}},
    {"100-entry ramp", [](json& s) {
       s["mode"] = "CoverageRamp";
       s["coverage_ramp"] = ramp_of(100);
       s["geometric_scan"]["scan_resolution"] = "Block4x8Sample2x2";
     }},
    {"100-entry ramp in Mode 3 with a hostile tolerance", [](json& s) {
       s["mode"] = "ReservedMode3";
       s["coverage_ramp"] = ramp_of(100);
       s["geometric_scan"]["scan_resolution"] = "AdaptiveMixed";
       // The most negative tolerance and the largest bias, combined with adaptive scanning and a
       // long ramp.
       s["geometric_scan"]["geometry_tolerance"] = -kHugeFloat;
       s["geometric_scan"]["pattern_bias"] = kHugeFloat;
     }},
    {"large picture, every effect at its most, 500 x 500 cells", [](json& s) {
       every_effect_at_most(s);
       // The filters whose windows grow with their strength are covered above on the small image;
       // here the ones whose cost grows with the picture.
       for (const char* key : {"median_blur_radius", "morphology_radius"}) s["pre_render_effects"][key] = 0;
       for (const char* key : {"bilateral_strength", "motion_blur", "watercolor"}) s["pre_render_effects"][key] = 0.0;
       // The largest counts, so the big picture is converted at the clamped 500 x 500 cells.
       s["columns"] = kMaxCount;
       s["rows"] = kMaxCount;
       s["auto_rows"] = false;
     }, true},
    {"large picture, colour stage at its most", [](json& s) {
       set_floats(s["pre_render_colors"], kHugeFloat);
       s["pre_render_colors"]["histogram_equalization"] = true;
       s["pre_render_colors"]["posterize_levels"] = 255;
       s["geometric_scan"]["edge_outline_strength"] = kHugeFloat;
     }, true},
};

// Reads the edited document with the real reader and applies it as "Load Profile" does.
AppliedProfile load(const json& document) {
  // dump(2) turns the edited tree back into text, so it goes through the same parser a file would.
  // A refusal is a test failure, and a default AppliedProfile lets the loop go on to the next
  // case.
  const Result<AppProfile> profile = app_profile_from_json(document.dump(2));
  if (!profile) {
    ADD_FAILURE() << "the reader refused the document: " << profile.error();
    return {};
  }
  return apply_profile(profile.value());
}

TEST(HostileSettings, ConvertWithinTheGridLimits) {
  // Case k uses profile k % OUTPUT_PROFILE_COUNT, so the cases between them cover the output
  // profiles in turn.
  std::size_t case_number = 0;  // each case under another output profile
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    json document = default_document();
    c.edit(document["settings"]);
    document["selected_profile"] = case_number++ % OUTPUT_PROFILE_COUNT;
    const AppliedProfile applied = load(document);

    // 13 x 9 is not a multiple of 4 or 8 either way, so partial cells occur; 5120 x 2880 is only
    // for the large_image cases.
    const std::uint64_t width = c.large_image ? 5120 : 13;
    const std::uint64_t height = c.large_image ? 2880 : 9;
    RenderRequest request;
    request.label = c.name;
    request.settings = applied.settings;
    request.profile = current_profile(applied.profile_index);
    request.source_rgba = std::make_shared<const Bytes>(test_image(width, height));
    request.width = width;
    request.height = height;
    const std::optional<RenderJobResult> result =
        run_render_job(std::move(request), [](const std::string&) { return true; });
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->prepared_rgba);
    // The prepared picture keeps the source's size, 4 bytes per pixel.
    EXPECT_EQ(result->prepared_rgba->size(), width * height * 4);

    const PreviewGrid& grid = result->grid;
    // Whatever the edits, the grid must match output_grid_size for the applied settings and stay
    // between 1 and 500 cells each way.
    const GridSize expected = output_grid_size(applied.settings, width, height);
    EXPECT_EQ(grid.width, expected.columns);
    EXPECT_EQ(grid.height, expected.rows);
    EXPECT_GE(grid.width, 1u);
    EXPECT_LE(grid.width, 500u);
    EXPECT_GE(grid.height, 1u);
    EXPECT_LE(grid.height, 500u);
    ASSERT_EQ(grid.cells.size(), grid.width * grid.height);
    // Indices are checked against the palette of the profile this case selected. Out-of-range
    // cells are counted and reported once, rather than once per cell.
    const Palette& palette = palette_for_profile(current_profile(applied.profile_index).color_mode);
    std::size_t outside = 0;
    for (const PreviewCell& cell : grid.cells) {
      outside += cell.fg_index >= palette.size() || cell.bg_index >= palette.size();
    }
    EXPECT_EQ(outside, 0u) << "cells with an index outside the palette";
    // Only the empty-ramp cases set only_codes; each cell's glyph must be one of the codes they
    // list.
    if (!c.only_codes.empty()) {
      for (const PreviewCell& cell : grid.cells) {
        ASSERT_TRUE(std::find(c.only_codes.begin(), c.only_codes.end(), cell.code) != c.only_codes.end())
            << "unexpected glyph " << int{cell.code};
      }
    }
  }
}

TEST(HostileSettings, ClampedSizesFollowTheOutputSizeRule) {
  // Spot values of the rule, so a clamp that moved elsewhere still shows here.
  struct SizeCase {
    const char* name;
    std::function<void(json&)> edit;
    GridSize expected;  // for a 13 x 9 picture
  };
  // All four cases use a 13 x 9 picture. Columns and rows above 500 clamp to 500 each. Zero
  // columns with automatic rows give 1 x 1. The largest column count gives 500 with 173 automatic
  // rows. Zero rows stay at the default 80 columns and are raised to 1 row.
  const SizeCase cases[] = {
      {"columns and rows above 500", [](json& s) {
         s["columns"] = 100000;
         s["rows"] = kMaxCount;
         s["auto_rows"] = false;
       }, {500, 500}},
      {"zero columns with automatic rows", [](json& s) { s["columns"] = 0; }, {1, 1}},
      {"largest columns with automatic rows", [](json& s) { s["columns"] = kMaxCount; }, {500, 173}},
      {"zero rows", [](json& s) {
         s["rows"] = 0;
         s["auto_rows"] = false;
       }, {80, 1}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    json document = default_document();
    c.edit(document["settings"]);
    // Only the size rule is checked here, with no render, so each spot value runs quickly.
    EXPECT_EQ(output_grid_size(load(document).settings, 13, 9), c.expected);
  }
}

TEST(HostileSettings, UnknownVariantNamesAreRefusedNamingTheKeyAndTheChoices) {
  struct VariantCase {
    const char* record;  // empty: the settings record itself
    const char* key;
    const char* choices;
  };
  const VariantCase cases[] = {
      {"", "mode", "`GeometricScan`, `CoverageRamp`, `ReservedMode3`, `XbinFont`"},
      {"geometric_scan", "scan_resolution", "`Block4x8Sample2x2`, `Block8x16Sample4x4`, `AdaptiveMixed`"},
      {"geometric_scan", "color_metric",
       "`None`, `Rgb`, `Manhattan`, `WeightedRgb`, `Redmean`, `Cie76`, `Cie94`, `Ciede2000`, `Oklab`, `YCbCr`, "
       "`Luma`"},
      {"geometric_scan", "edge_mode", "`None`, `Sobel`, `Laplacian`, `XDoG`"},
      {"geometric_scan", "high_intensity_policy", "`SubstituteSolid`, `DemoteBackground`"},
      {"pre_render_colors", "color_space", "`Rgb`, `Grayscale`, `BlackWhite`, `Hsv`, `Lab`, `YCrCb`, `Xyz`"},
      {"pre_render_colors", "out_b_source", "`Red`, `Green`, `Blue`"},
      {"pre_render_effects", "edge_detect_mode", "`None`, `Sobel`, `Laplacian`, `XDoG`"},
      {"pre_render_effects", "morphology", "`None`, `Dilation`, `Erosion`, `Opening`, `Closing`"},
  };
  for (const VariantCase& c : cases) {
    // Four names are tried for each key: a made-up word, a real variant in the wrong case ("xdog"
    // against `XDoG`), the empty string and a display-style label; each must be refused.
    for (const char* name : {"Bogus", "xdog", "", "Mode 1"}) {
      SCOPED_TRACE(std::string(c.key) + " = '" + name + "'");
      json document = default_document();
      // An empty record string selects the settings object itself, and the dotted path in the
      // message then has one part fewer.
      json& record = *c.record ? document["settings"][c.record] : document["settings"];
      record[c.key] = name;
      const std::string path = *c.record ? fmt::format("settings.{}.{}", c.record, c.key)
                                         : fmt::format("settings.{}", c.key);
      const Result<AppProfile> profile = app_profile_from_json(document.dump(2));
      ASSERT_FALSE(profile);
      // The message gives the bad name, the dotted key path and every accepted choice in order,
      // each in backticks.
      EXPECT_EQ(profile.error(),
                fmt::format("unknown variant `{}` for `{}`, expected one of {}", name, path, c.choices));
    }
  }
}

TEST(HostileSettings, NestingDeeperThanAnyRecordIsAParseFailure) {
  // The pid in the name keeps test processes that run at the same time from sharing one file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quib_hostile_nesting_" + std::to_string(::getpid()) + ".json");
  // Depth 6 already goes past the limit of 5 named in the message, and 100000 checks that a very
  // deep document gets the same message.
  for (const std::size_t depth : {std::size_t{6}, std::size_t{100000}}) {
    SCOPED_TRACE(depth);
    json document = default_document();
    std::string text = document.dump();
    // Inserting at index 1, right after the opening brace, makes "notes" the object's first key,
    // holding depth nested empty arrays; depth 6 gives [[[[[[]]]]]].
    text.insert(1, R"("notes": )" + std::string(depth, '[') + std::string(depth, ']') + ", ");
    {
      // The inner scope closes the stream, so the text is written out before run_load_profile
      // opens the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    const Result<LoadedProfile> loaded = run_load_profile(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(),
              fmt::format("Failed to load profile: Failed to parse {}: nesting deeper than 5 levels", path.string()));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quib
