// --look, --style and --set: every setting of a profile file reachable by its path, read with the
// profile reader's rules, and every mistake a usage error that says what is accepted.

#include "quibcli/setting_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "quibcli/conversion_setup.h"
#include "quibcore/convert/render_style.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/settings_files/profile_file.h"
#include "quibapp/settings_files/saved_presets_file.h"

namespace quib {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds a --set edit from a PATH=VALUE text.
SettingEdit set(std::string text) { return {SettingEdit::Kind::Set, std::move(text)}; }

TEST(SettingEdits, SetReadsEachKindOfValueByItsPath) {
  struct Case {
    std::string assignment;
    std::function<bool(const ConversionSettings&)> holds;
  };
  // Each case applies one assignment and checks only the field it names. The cases cover an enum
  // by name, floats written with and without a fraction, unsigned integers, a boolean, a field
  // inside a list entry, a whole array, one array element, and a whole record as JSON.
  const std::vector<Case> cases = {
      {"geometric_scan.color_metric=Ciede2000",
       [](const ConversionSettings& s) { return s.geometric_scan.color_metric == ColorMetric::Ciede2000; }},
      {"pre_render_effects.bloom=0.4", [](const ConversionSettings& s) { return s.pre_render_effects.bloom == 0.4f; }},
      {"pre_render_effects.bloom=1", [](const ConversionSettings& s) { return s.pre_render_effects.bloom == 1.0f; }},
      {"columns=120", [](const ConversionSettings& s) { return s.columns == 120; }},
      // The profile reader keeps any unsigned value; the converter clamps it where it is used.
      {"rows=9000", [](const ConversionSettings& s) { return s.rows == 9000; }},
      {"auto_rows=false", [](const ConversionSettings& s) { return !s.auto_rows; }},
      {"mode=CoverageRamp", [](const ConversionSettings& s) { return s.mode == ConversionMode::CoverageRamp; }},
      {"coverage_ramp.entries[3].enabled=false",
       [](const ConversionSettings& s) { return !s.coverage_ramp.entries[3].enabled; }},
      {"pre_render_colors.colorize_dark=[1,2,3]",
       [](const ConversionSettings& s) {
         return s.pre_render_colors.colorize_dark == std::array<std::uint8_t, 3>{1, 2, 3};
       }},
      {"pre_render_colors.colorize_dark[1]=200",
       [](const ConversionSettings& s) { return s.pre_render_colors.colorize_dark[1] == 200; }},
      // A whole record follows its own reading rules: missing weights take the default style.
      {"render_style={\"outline_priority\":0.5}",
       [](const ConversionSettings& s) {
         RenderStyleSettings expected;
         expected.outline_priority = 0.5f;
         return s.render_style == expected;
       }},
  };
  // Every case starts from fresh profile defaults, so no edit carries over into the next case.
  for (const Case& c : cases) {
    ConversionSettings settings = settings_for_profile();
    // The empty list stands for no saved presets.
    const Status applied = apply_setting_edit(settings, set(c.assignment), {});
    ASSERT_TRUE(applied.has_value()) << c.assignment << ": " << applied.error();
    EXPECT_TRUE(c.holds(settings)) << c.assignment;
  }
}

TEST(SettingEdits, MistakesNameThePathAndWhatItAccepts) {
  struct Case {
    SettingEdit edit;
    std::vector<std::string> said;
  };
  // The cases cover an unknown enum name (the message lists the accepted ones), a misspelt path, a
  // scalar given for a record, values outside a field's range or type, a missing path or value, an
  // index past the list or not a number, a wrong array length, a duplicate JSON key, the two
  // switches reserved for --target, and unknown look and style names with the known ones listed.
  const std::vector<Case> cases = {
      {set("geometric_scan.color_metric=Ciede"),
       {"geometric_scan.color_metric", "`Ciede`", "`Ciede2000`", "`Oklab`", "`None`"}},
      {set("geometric_scan.colour_metric=Rgb"), {"unknown setting 'geometric_scan.colour_metric'", "--list settings"}},
      {set("geometric_scan=Rgb"), {"geometric_scan", "expected an object"}},
      {set("columns=-3"), {"columns", "out of range"}},
      {set("pre_render_effects.median_blur_radius=300"), {"pre_render_effects.median_blur_radius", "0..255"}},
      {set("auto_rows=yes"), {"auto_rows", "expected a boolean"}},
      {set("pre_render_effects.bloom=1e39"), {"pre_render_effects.bloom", "out of range for a 32-bit float"}},
      {set("pre_render_effects.bloom=nan"), {"pre_render_effects.bloom", "expected a number"}},
      {set("pre_render_effects.bloom"), {"PATH=VALUE"}},
      {set("=3"), {"PATH=VALUE"}},
      {set("coverage_ramp.entries[99].code=1"), {"unknown setting 'coverage_ramp.entries[99].code'"}},
      {set("coverage_ramp.entries[x].code=1"), {"unknown setting"}},
      {set("pre_render_colors.colorize_dark=[1,2]"), {"pre_render_colors.colorize_dark", "expected 3 values"}},
      {set("render_style={\"outline_priority\":1,\"outline_priority\":2}"), {"render_style", "duplicate"}},
      {set("use_ice=false"), {"use_ice", "--target"}},
      {set("use_ansi_256=true"), {"use_ansi_256", "--target"}},
      {{SettingEdit::Kind::Look, "sparkle"}, {"--look", "'sparkle'", "clean", "toon_ink", "glitch_scanline", "no saved"}},
      {{SettingEdit::Kind::Style, "shiny"}, {"--style", "'shiny'", "neutral", "metal_split"}},
  };
  for (const Case& c : cases) {
    ConversionSettings settings = settings_for_profile();
    const Status applied = apply_setting_edit(settings, c.edit, {});
    ASSERT_FALSE(applied.has_value()) << c.edit.text;
    for (const std::string& part : c.said) EXPECT_TRUE(contains(applied.error(), part)) << applied.error();
    // Comparing with fresh defaults after each refusal shows the edit is all or nothing, for
    // whole-record and array values too.
    EXPECT_EQ(settings, settings_for_profile()) << "a refused edit changes nothing: " << c.edit.text;
  }
}

TEST(SettingEdits, LooksAndStylesAreTheBuiltInPresetsOrASavedOneByName) {
  ConversionSettings settings = settings_for_profile();
  // A built-in look replaces the whole effects record with its preset; a style replaces the whole
  // render-style record.
  ASSERT_TRUE(apply_setting_edit(settings, {SettingEdit::Kind::Look, "toon_ink"}, {}).has_value());
  EXPECT_EQ(settings.pre_render_effects, pre_render_effects_settings_from_preset("toon_ink"));
  ASSERT_TRUE(apply_setting_edit(settings, {SettingEdit::Kind::Style, "metal_split"}, {}).has_value());
  EXPECT_EQ(settings.render_style, render_style_settings_from_preset("metal_split"));

  // Built from the clean look with only bloom changed, so applying it can be told apart from the
  // built-in preset.
  SavedEffectsPreset night{"Night Ink", pre_render_effects_settings_from_preset("clean")};
  night.settings.bloom = 0.7f;
  const std::vector<SavedEffectsPreset> saved = {night};
  // Matched as the effects window matches names: trimmed, ASCII case ignored.
  ASSERT_TRUE(apply_setting_edit(settings, {SettingEdit::Kind::Look, " night INK "}, saved).has_value());
  EXPECT_EQ(settings.pre_render_effects, night.settings);
  const Status unknown = apply_setting_edit(settings, {SettingEdit::Kind::Look, "Day Ink"}, saved);
  ASSERT_FALSE(unknown.has_value());
  // The refusal lists the saved preset's name as stored, not as typed.
  EXPECT_TRUE(contains(unknown.error(), "saved preset: Night Ink")) << unknown.error();
}

CliOptions options_from(const std::vector<std::string>& args) {
  // A parse failure fails the test, and default options are returned so the caller still gets a
  // value.
  auto parsed = parse_cli_arguments(args);
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  return parsed ? parsed.value() : CliOptions{};
}

TEST(SettingEdits, ApplyAfterTheProfileInTheirOrderAndBeforeTargetModeAndSize) {
  AppProfile profile;
  profile.selected_profile = PROFILE_DOS_ANSI;
  profile.settings.geometric_scan.color_metric = ColorMetric::Rgb;
  profile.settings.pre_render_effects.bloom = 0.3f;

  // The profile supplies Rgb and bloom 0.3. The edits then apply in command-line order: the metric
  // becomes Oklab, the look replaces the effects record, and the later --set turns its bloom to
  // 0.9. The explicit -c 70 overrides --set columns=50.
  const auto setup = apply_cli_settings(
      options_from({"--set", "geometric_scan.color_metric=Oklab", "--look", "toon_ink", "--set",
                    "pre_render_effects.bloom=0.9", "--set", "columns=50", "-c", "70", "a.png"}),
      profile);
  ASSERT_TRUE(setup.has_value()) << setup.error();
  EXPECT_EQ(setup.value().settings.geometric_scan.color_metric, ColorMetric::Oklab);
  PreRenderEffectsSettings toon_with_bloom = pre_render_effects_settings_from_preset("toon_ink");
  toon_with_bloom.bloom = 0.9f;
  EXPECT_EQ(setup.value().settings.pre_render_effects, toon_with_bloom);
  EXPECT_EQ(setup.value().settings.columns, 70u);
  EXPECT_EQ(setup.value().profile_index, PROFILE_DOS_ANSI);

  // The look given last wins over an earlier --set.
  const auto reversed = apply_cli_settings(
      options_from({"--set", "pre_render_effects.bloom=0.9", "--look", "toon_ink", "a.png"}), profile);
  // Here bloom 0.9 comes first and is lost when the toon_ink record replaces the effects.
  EXPECT_EQ(reversed.value().settings.pre_render_effects, pre_render_effects_settings_from_preset("toon_ink"));

  // A mode set to Mode 4 meets Mode 4's rule, also over an explicit target.
  const auto mode4 = apply_cli_settings(options_from({"--set", "mode=XbinFont", "-t", "dos_ansi", "a.png"}), profile);
  // The dos_ansi target given on the command line is replaced by the XBIN profile, with iCE
  // colours on.
  EXPECT_EQ(mode4.value().profile_index, PROFILE_XBIN);
  EXPECT_TRUE(mode4.value().settings.use_ice);
}

// The scratch folder serves as the presets folder, so only presets saved by a test are listed.
class QuibconvertLists : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  CliEnvironment environment{dir / "presets", TerminalColors::Ansi16, "20261217"};
};

TEST_F(QuibconvertLists, ListsEveryKeyInTableOrder) {
  SavedEffectsPreset mine{"Soft Night", pre_render_effects_settings_from_preset("clean")};
  mine.settings.vignette = 0.2f;
  // The saved look must appear after the five built-in looks in the looks listing.
  ASSERT_TRUE(save_saved_effect_presets(std::vector<SavedEffectsPreset>{mine}, environment.settings_folder).has_value());
  struct Case {
    const char* topic;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"targets", {"dos_ansi", "ice_ansi", "ansi_256", "bin", "xbin", "avatar"}},
      {"styles", {"neutral", "classic_scene_clean", "brindlow_grit", "toon_face", "folded_font", "metal_split"}},
      {"looks", {"clean", "toon_ink", "soft_watercolor", "halftone_print", "glitch_scanline", "Soft Night"}},
  };
  // Each output line must begin with the next expected key and a space, and there must be exactly
  // as many lines as keys.
  for (const Case& c : cases) {
    const testing::CliRun run = testing::run_cli({"--list", c.topic}, environment);
    ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
    std::istringstream lines(run.out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
      ASSERT_LT(i, c.keys.size()) << line;
      // rfind starting at position 0 tests for a prefix.
      EXPECT_EQ(line.rfind(c.keys[i] + " ", 0), 0u) << line;
    }
    EXPECT_EQ(i, c.keys.size()) << c.topic;
  }
  // A saved look is usable by name.
  const testing::CliRun run = testing::run_cli({"--look", "soft night", "--list", "settings"}, environment);
  // The lookup ignored case: "soft night" found "Soft Night", whose vignette of 0.2 shows in the
  // settings list.
  EXPECT_TRUE(contains(run.out, "pre_render_effects.vignette = 0.2  (number)")) << run.out;
}

TEST_F(QuibconvertLists, EveryListedSettingReadsBackThroughSetUnchanged) {
  // Each line of --list settings reads "path = value  (accepted values)". The test turns every
  // line back into a --set assignment and applies it to the expected settings, which must not
  // change.
  const testing::CliRun run =
      testing::run_cli({"--set", "columns=42", "--look", "toon_ink", "--list", "settings"}, environment);
  ASSERT_EQ(run.status, EXIT_ALL_WRITTEN) << run.err;
  // Columns is unsigned 64-bit, and its full range is listed.
  EXPECT_TRUE(contains(run.out, "columns = 42  (0..18446744073709551615)\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "geometric_scan.color_metric = None  (None|Rgb|Manhattan|WeightedRgb|Redmean|"
                                "Cie76|Cie94|Ciede2000|Oklab|YCbCr|Luma)\n"));
  EXPECT_TRUE(contains(run.out, "pre_render_effects.median_blur_radius = 1  (0..255)\n"));
  EXPECT_TRUE(contains(run.out, "coverage_ramp.entries[0].code = "));
  EXPECT_FALSE(contains(run.out, "use_ice")) << "the switches follow --target";

  // The expected settings come from the same edits applied to a default profile, without --list.
  ConversionSetup expected = apply_cli_settings(options_from({"--set", "columns=42", "--look", "toon_ink"}), {}).value();
  std::istringstream lines(run.out);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const std::size_t equals = line.find(" = ");
    // The last "  (" starts the accepted-values part, so the value is the text between " = " and
    // it. For example, "columns = 42  (0..18446744073709551615)" gives columns=42.
    const std::size_t type = line.rfind("  (");
    ASSERT_NE(equals, std::string::npos) << line;
    ConversionSettings settings = expected.settings;
    const std::string assignment = line.substr(0, equals) + "=" + line.substr(equals + 3, type - equals - 3);
    const Status applied = apply_setting_edit(settings, set(assignment), {});
    ASSERT_TRUE(applied.has_value()) << assignment << ": " << applied.error();
    EXPECT_EQ(settings, expected.settings) << assignment;
  }
  // Requiring more than 100 lines keeps an empty or cut-short list from passing.
  EXPECT_GT(count, 100u);
}

TEST_F(QuibconvertLists, BadEditsAndTopicsAreUsageErrors) {
  // Each case must be refused with EXIT_USAGE, an error prefixed with the program name, and
  // nothing on standard output. That includes a bad style given only alongside --list settings.
  const std::vector<std::vector<std::string>> cases = {
      {"--list", "colours"},
      {"--set", "geometric_scan.color_metric=Sharp", "a.png"},
      {"--look", "sparkle", "a.png"},
      {"--style", "shiny", "--list", "settings"},
  };
  for (const auto& args : cases) {
    const testing::CliRun run = testing::run_cli(args, environment);
    EXPECT_EQ(run.status, EXIT_USAGE) << args[1];
    EXPECT_TRUE(contains(run.err, "quibconvert: ")) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace quib
