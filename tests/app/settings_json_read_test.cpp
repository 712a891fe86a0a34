/*
 * Exercises the JSON reader for saved application profiles and standalone records. One table holds
 * malformed documents; each must fail with a message containing a given fragment, never the raw
 * library exception text. A second table holds lenient inputs; each must parse to the default
 * profile with one stated change applied. Further tests check that decimals decode to the nearest
 * float and which records fill defaults for missing keys. Most inputs come from minimal_with,
 * which wraps a settings body in the three required top-level keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "quibapp/settings_json/app_profile.h"
#include "quibapp/settings_json/json_record_io.h"

namespace quib {
namespace {

// The truncation, trailing-garbage and comment cases are built around this text, so they keep
// testing the same thing whatever the defaults become.
std::string default_profile_text() { return app_profile_to_json(AppProfile{}).value(); }

// name labels the case in the trace; message_part is searched for as a substring of the error.
struct MalformedCase {
  const char* name;
  std::string text;
  const char* message_part;
};

// nested(3) gives "[[[]]]", and nested(100000) gives 200000 characters of well-formed but very
// deep arrays.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// minimal_with(R"("columns": 80)") gives {"version": 1, "selected_profile": 1, "settings":
// {"columns": 80}}. An empty body gives the smallest document the reader accepts.
std::string minimal_with(const std::string& settings_body) {
  return R"({"version": 1, "selected_profile": 1, "settings": {)" + settings_body + "}}";
}

// Paths in messages join record names with dots and array positions with [i], as in
// settings.coverage_ramp.entries[0].code. Top-level fields appear bare.
TEST(SettingsJsonReadTest, MalformedDocumentsAreRejectedWithAMessage) {
  // Duplicate keys and the depth limit are checked even inside keys that are otherwise ignored. In
  // "one level too deep", the outer object, settings, coverage_ramp, entries and the entry make
  // five levels, so the empty array is the sixth. Enumerations are read only by variant name, not
  // by number or display label. An integer past u64 is reported as a type error, while one past
  // u32 gets a range message.
  const MalformedCase cases[] = {
      {"duplicate top-level key", R"({"version": 1, "version": 1, "selected_profile": 1, "settings": {}})",
       "duplicate field `version`"},
      {"duplicate nested key", minimal_with(R"("columns": 80, "columns": 81)"), "duplicate field `columns` in `settings`"},
      {"duplicate key in a ramp entry",
       minimal_with(R"("coverage_ramp": {"entries": [{"enabled": true, "code": 1, "code": 2, "coverage_percent": 0}]})"),
       "duplicate field `code` in `settings.coverage_ramp.entries[0]`"},
      {"duplicate key inside an ignored key", R"({"version": 1, "x": {"a": 1, "a": 2}, "selected_profile": 1, "settings": {}})",
       "duplicate field `a` in `x`"},
      {"missing version", R"({"selected_profile": 1, "settings": {}})", "missing field `version`"},
      {"missing selected_profile", R"({"version": 1, "settings": {}})", "missing field `selected_profile`"},
      {"missing settings", R"({"version": 1, "selected_profile": 1})", "missing field `settings`"},
      {"missing ramp entries", minimal_with(R"("coverage_ramp": {})"), "missing field `entries` in `settings.coverage_ramp`"},
      {"missing entry key", minimal_with(R"("coverage_ramp": {"entries": [{"enabled": true, "code": 32}]})"),
       "missing field `coverage_percent` in `settings.coverage_ramp.entries[0]`"},
      {"missing geometric scan key", minimal_with(R"("geometric_scan": {"scan_resolution": "AdaptiveMixed"})"),
       "missing field `color_metric` in `settings.geometric_scan`"},
      {"missing effects key", minimal_with(R"("pre_render_effects": {"box_blur": 0.5})"),
       "missing field `gaussian_blur` in `settings.pre_render_effects`"},
      {"string for an integer", R"({"version": "1", "selected_profile": 1, "settings": {}})",
       "invalid type for `version`: string, expected an unsigned integer"},
      {"fraction for an integer", minimal_with(R"("columns": 80.5)"), "invalid type for `settings.columns`"},
      {"integer for a boolean", minimal_with(R"("auto_rows": 1)"), "invalid type for `settings.auto_rows`"},
      {"string for a float", minimal_with(R"("dither_strength": "0.35")"), "invalid type for `settings.dither_strength`"},
      {"null for a float", minimal_with(R"("render_style": {"outline_priority": null})"),
       "invalid type for `settings.render_style.outline_priority`"},
      {"number for an enumeration", minimal_with(R"("mode": 0)"), "invalid type for `settings.mode`"},
      {"unknown variant", minimal_with(R"("mode": "Mode1")"), "unknown variant `Mode1` for `settings.mode`"},
      {"label instead of variant", minimal_with(R"("pre_render_colors": {"color_space": "Black & White"})"),
       "unknown variant `Black & White`"},
      {"array for a record", minimal_with(R"("post_render": [])"), "invalid type for `settings.post_render`"},
      {"settings not an object", R"({"version": 1, "selected_profile": 1, "settings": []})", "invalid type for `settings`"},
      {"top level not an object", "[1, 2]", "expected an object"},
      {"short colour", minimal_with(R"("pre_render_colors": {"colorize_dark": [1, 2]})"),
       "invalid length 2 for `settings.pre_render_colors.colorize_dark`"},
      {"entries not an array", minimal_with(R"("coverage_ramp": {"entries": {}})"), "invalid type for `settings.coverage_ramp.entries`"},
      {"negative integer", minimal_with(R"("columns": -1)"), "`settings.columns`: -1 is out of range"},
      {"code above 255", minimal_with(R"("coverage_ramp": {"entries": [{"enabled": true, "code": 256, "coverage_percent": 0}]})"),
       "`settings.coverage_ramp.entries[0].code`: 256 is out of range 0..255"},
      {"colour byte above 255", minimal_with(R"("pre_render_colors": {"colorize_light": [1, 2, 300]})"),
       "`settings.pre_render_colors.colorize_light[2]`: 300 is out of range 0..255"},
      {"u8 setting above 255", minimal_with(R"("pre_render_colors": {"quantize_colors": 1000})"), "out of range 0..255"},
      {"version above u32", R"({"version": 4294967296, "selected_profile": 1, "settings": {}})",
       "`version`: 4294967296 is out of range 0..4294967295"},
      {"integer beyond u64", minimal_with(R"("columns": 18446744073709551616)"), "invalid type for `settings.columns`"},
      {"float beyond f32", minimal_with(R"("dither_strength": 1e39)"), "out of range for a 32-bit float"},
      {"trailing garbage", default_profile_text() + " x", "expected end of input"},
      {"second document", default_profile_text() + "{}", "expected end of input"},
      {"truncated", default_profile_text().substr(0, 200), "syntax error"},
      {"empty text", "", "syntax error"},
      {"comment", "// profile\n" + default_profile_text(), "syntax error"},
      {"deep nesting in an ignored key", R"({"version": 1, "junk": )" + nested(100000) + "}", "nesting deeper than 5 levels"},
      {"one level too deep", minimal_with(R"("coverage_ramp": {"entries": [{"extra": []}]})"), "nesting deeper than 5 levels"},
      {"invalid UTF-8 in a string", minimal_with("\"name\xff\": 1"), "UTF-8"},
      {"overlong UTF-8", minimal_with("\"\xc0\xaf\": 1"), "UTF-8"},
      {"lone continuation byte outside strings", "\x80{}", "syntax error"},
  };
  // All cases run inside one test, so SCOPED_TRACE tags any failure with its case name.
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<AppProfile> profile = app_profile_from_json(c.text);
    // ASSERT stops the loop at a case that parses, because error() has nothing to read in that
    // case.
    ASSERT_FALSE(profile);
    // Only a fragment is matched, so wording around it can change without breaking the test.
    EXPECT_NE(profile.error().find(c.message_part), std::string::npos) << profile.error();
    // The library's own exception text must never reach the user; it starts with
    // "[json.exception".
    EXPECT_FALSE(profile.error().starts_with("[json.exception")) << profile.error();
  }
}

// Each case states its result as an edit to a default profile rather than as a full profile.
struct AcceptedCase {
  const char* name;
  std::string text;
  std::function<void(AppProfile&)> expected_change;  // applied to the default profile
};

// The reader accepts any key order, ignores unknown keys at any depth, and keeps defaults for keys
// left out of partial records. It stores values without range checks against the application's
// limits (selected_profile 9, columns 900, weight -3.5). An integer literal reads as a float, and
// a leading UTF-8 byte order mark is skipped.
TEST(SettingsJsonReadTest, LenientWhereTheFormatAllowsIt) {
  const AcceptedCase cases[] = {
      {"empty settings load the defaults", minimal_with(""), [](AppProfile&) {}},
      {"keys in any order, free whitespace", "\n\t{ \"settings\" :{ } ,\r\n\"selected_profile\":4,\"version\" :1 }  \n",
       [](AppProfile& p) { p.selected_profile = 4; }},
      {"unknown keys anywhere are ignored",
       R"({"version": 1, "extra": {"deep": [1, {"x": null}]}, "selected_profile": 1, "settings": {"future": "x", "post_render": {"unknown": 3}}})",
       [](AppProfile&) {}},
      {"profile index above the table is kept for the caller to clamp",
       R"({"version": 1, "selected_profile": 9, "settings": {}})", [](AppProfile& p) { p.selected_profile = 9; }},
      {"other versions parse; the caller decides", R"({"version": 2, "selected_profile": 1, "settings": {}})",
       [](AppProfile& p) { p.version = 2; }},
      {"render style with one weight keeps the other defaults",
       minimal_with(R"("render_style": {"outline_priority": 0.1})"),
       [](AppProfile& p) { p.settings.render_style.outline_priority = 0.1f; }},
      {"render style weights outside 0..1 are kept", minimal_with(R"("render_style": {"safe_color_pairs": -3.5})"),
       [](AppProfile& p) { p.settings.render_style.safe_color_pairs = -3.5f; }},
      {"partial post-render record", minimal_with(R"("post_render": {"enabled": true})"),
       [](AppProfile& p) { p.settings.post_render.enabled = true; }},
      {"partial colour record", minimal_with(R"("pre_render_colors": {"quantize_colors": 64, "colorize_dark": [0, 0, 255]})"),
       [](AppProfile& p) {
         p.settings.pre_render_colors.quantize_colors = 64;
         // The three-number colour array replaces the default triple whole.
         p.settings.pre_render_colors.colorize_dark = {0, 0, 255};
       }},
      {"integer for a float", minimal_with(R"("dither_strength": 1)"), [](AppProfile& p) { p.settings.dither_strength = 1.0f; }},
      {"columns beyond the grid limit are stored as given", minimal_with(R"("columns": 900, "rows": 0)"),
       [](AppProfile& p) {
         p.settings.columns = 900;
         // rows 0 is kept as given, alongside the oversized column count.
         p.settings.rows = 0;
       }},
      {"empty ramp", minimal_with(R"("coverage_ramp": {"entries": []})"), [](AppProfile& p) { p.settings.coverage_ramp.entries.clear(); }},
      {"mode by variant name", minimal_with(R"("mode": "XbinFont")"),
       [](AppProfile& p) { p.settings.mode = ConversionMode::XbinFont; }},
      {"UTF-8 in ignored keys", minimal_with("\"caf\xc3\xa9 \xe2\x96\x91\": \"\xe2\x96\x88\""), [](AppProfile&) {}},
      {"byte order mark", "\xef\xbb\xbf" + minimal_with(""), [](AppProfile&) {}},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<AppProfile> profile = app_profile_from_json(c.text);
    ASSERT_TRUE(profile) << profile.error();
    // The comparison covers the whole profile, so a stray write to a field the case did not
    // mention also fails.
    AppProfile expected;
    c.expected_change(expected);
    EXPECT_EQ(profile.value(), expected);
  }
}

// The comparisons use exact float equality: 0.1 must decode to 0.1f itself, not a neighbouring
// float.
TEST(SettingsJsonReadTest, DecimalsReadAsTheNearestFloat) {
  const Result<AppProfile> profile = app_profile_from_json(
      minimal_with(R"("geometric_scan": {"scan_resolution": "AdaptiveMixed", "color_metric": "Ciede2000",
         "edge_mode": "Sobel", "edge_outline_strength": 0.1, "monochrome": true, "palette_boost": 1.35,
         "level_bias": -0.2, "prefilter_strength": 0.7, "geometry_tolerance": 0.05, "pattern_bias": 1e-3,
         "high_intensity_policy": "SubstituteSolid"})"));
  ASSERT_TRUE(profile) << profile.error();
  const GeometricScanSettings& scan = profile.value().settings.geometric_scan;
  EXPECT_EQ(scan.scan_resolution, ScanResolution::AdaptiveMixed);
  EXPECT_EQ(scan.color_metric, ColorMetric::Ciede2000);
  EXPECT_EQ(scan.edge_mode, EdgeMode::Sobel);
  EXPECT_EQ(scan.edge_outline_strength, 0.1f);
  EXPECT_TRUE(scan.monochrome);
  EXPECT_EQ(scan.palette_boost, 1.35f);
  EXPECT_EQ(scan.level_bias, -0.2f);
  EXPECT_EQ(scan.geometry_tolerance, 0.05f);
  // Exponent notation 1e-3 decodes to the same float as 0.001.
  EXPECT_EQ(scan.pattern_bias, 0.001f);
  EXPECT_EQ(scan.high_intensity_policy, HighIntensityPolicy::SubstituteSolid);
}

TEST(SettingsJsonReadTest, StandaloneRecordsKeepTheirOwnMissingKeyRule) {
  // Records that fill in defaults read from an empty object; the others name the first missing key.
  EXPECT_EQ(record_from_json<ConversionSettings>("{}").value(), ConversionSettings{});
  EXPECT_EQ(record_from_json<RenderStyleSettings>("{}").value(), RenderStyleSettings{});
  EXPECT_EQ(record_from_json<PostRenderSettings>("{}").value(), PostRenderSettings{});
  EXPECT_EQ(record_from_json<PreRenderColorSettings>("{}").value(), PreRenderColorSettings{});
  // When the record is the document root, the message names the key with no path prefix.
  EXPECT_EQ(record_from_json<GeometricScanSettings>("{}").error(), "missing field `scan_resolution`");
  EXPECT_EQ(record_from_json<PreRenderEffectsSettings>("{}").error(), "missing field `box_blur`");
  EXPECT_EQ(record_from_json<CoverageRampSettings>("{}").error(), "missing field `entries`");
  // Here code and coverage_percent are present, so the message names enabled.
  EXPECT_EQ(record_from_json<CoverageRampEntry>(R"({"code": 1, "coverage_percent": 2})").error(),
            "missing field `enabled`");
}

}  // namespace
}  // namespace quib
