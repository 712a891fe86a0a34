/*
 * Tests the in-memory preset list commands: how a typed name is trimmed and matched, how the list
 * is sorted, and how save and delete edit the caller's list and then hand the whole list to a
 * writer. RecordingWriter takes the place of the presets file, so each test can see every list a
 * command wrote and can make the write fail. The failure tests show that the list keeps its edit
 * even when the write reports an error. Each command's status text is checked word for word, along
 * with whether it asks for the name field to be cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quibapp/settings_files/saved_preset_list.h"

namespace quib {
namespace {

// Only glitch differs from the defaults, so two presets with the same name can still be told
// apart, as "alpha" with 1.0 is in the sort test.
SavedEffectsPreset preset(const char* name, float glitch = 0.0f) {
  SavedEffectsPreset p{name, {}};
  p.settings.glitch = glitch;
  return p;
}

// Reduces a list to its names in order, so that order checks compare plain strings rather than
// whole presets.
std::vector<std::string> names_of(const std::vector<SavedEffectsPreset>& presets) {
  std::vector<std::string> names;
  for (const auto& p : presets) names.push_back(p.name);
  return names;
}

// Stands in for the presets file: records each list it is given, fails on request.
struct RecordingWriter {
  // Each call appends a copy built from the span's iterators, so later edits to the caller's list
  // do not change what was recorded.
  std::vector<std::vector<SavedEffectsPreset>> written;
  bool fail = false;
  // The returned lambda captures this, so the recorder must outlive every writer it hands out;
  // each test here uses them within its own scope.
  SavedPresetsWriter writer() {
    return [this](std::span<const SavedEffectsPreset> list) {
      written.emplace_back(list.begin(), list.end());
      // The failure text is what the failed-write tests expect back as the command's status, which
      // shows that commands pass the writer's error through unchanged.
      return fail ? Status::fail("Failed to write /x/pre_render_effects.json: No space left on device")
                  : Status::ok(Done{});
    };
  }
};

// Only white space is trimmed, and only at the ends: inner spaces, zero-width characters and bytes
// that are not valid UTF-8 all stay as typed.
TEST(SavedPresetNamesTest, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* typed;
    const char* trimmed;
  };
  const Case cases[] = {
      {"  Ink  ", "Ink"},
      {"\t\r\nInk\v\f", "Ink"},
      {"\u00a0\u3000Ink Wash\u2003\u205f", "Ink Wash"},  // no-break, ideographic, em and maths spaces
      {"   ", ""},
      {"", ""},
      {"\u200bInk", "\u200bInk"},  // zero-width space is not white space
      {"Tinte\u00e9", "Tinte\u00e9"},
      {"\xff Ink \xc2", "\xff Ink \xc2"},  // malformed bytes are kept, never split
  };
  // The typed text is streamed on failure so the failing case can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(trim_preset_name(c.typed), c.trimmed) << c.typed;
  }
}

TEST(SavedPresetNamesTest, MatchingIgnoresOnlyAsciiLetterCase) {
  EXPECT_TRUE(preset_names_match("Toon Ink", "tOON iNK"));
  EXPECT_FALSE(preset_names_match("Toon Ink", "Toon Ink "));
  EXPECT_FALSE(preset_names_match("\u00c4rger", "\u00e4rger"));  // Ä and ä are not ASCII
  EXPECT_FALSE(preset_names_match("[", "{"));                    // 0x5B and 0x7B differ by the case bit

  // The lookup trims the typed name before matching, so "  INK " finds "Ink"; "Inks" finds nothing
  // because matching needs the whole name, and a name that trims to nothing matches no entry.
  const std::vector<SavedEffectsPreset> list{preset("Glow"), preset("Ink")};
  EXPECT_TRUE(saved_preset_name_exists(list, "  INK "));
  EXPECT_FALSE(saved_preset_name_exists(list, "Inks"));
  EXPECT_FALSE(saved_preset_name_exists(list, "   "));
}

TEST(SavedPresetNamesTest, SortsByUnicodeLowerCaseInCodePointOrder) {
  std::vector<SavedEffectsPreset> list{preset("beta"),  preset("\u00c4B"), preset("Zed"),
                                       preset("Alpha"), preset("\u00e4a"), preset("alpha", 1.0f),
                                       preset("al")};
  // "Alpha" and "alpha" share a sort key and come out in their input order, and "al" sorts before
  // "alpha" as its prefix.
  sort_saved_effect_presets(list);
  // "äa" < "äb" only when Ä is lower-cased too; é-like letters come after z by code point.
  EXPECT_EQ(names_of(list),
            (std::vector<std::string>{"al", "Alpha", "alpha", "beta", "Zed", "\u00e4a", "\u00c4B"}));
  // The key lower-cases letters outside ASCII as well, which the list sort above depends on to
  // place "äa" before "ÄB".
  EXPECT_EQ(preset_sort_key("\u0416\u03a3X"), "\u0436\u03c3x");  // Cyrillic Zhe, Greek Sigma
}

TEST(SavePresetTest, ReplacesInPlaceOrAddsAndSortsThenWritesTheList) {
  RecordingWriter file;
  // Out of order on purpose, to show that a replacement does not sort.
  std::vector<SavedEffectsPreset> list{preset("Zed"), preset("Mist", 0.1f)};
  PreRenderEffectsSettings current;
  current.glitch = 0.7f;

  // The trimmed, typed spelling "mIST" replaces the stored "Mist" at the same index, and the name
  // field is kept so the user can save again.
  const PresetCommandOutcome replaced = save_effect_preset(list, " mIST\t", current, file.writer());
  EXPECT_EQ(replaced.status, "Saved pre-render effects preset 'mIST'.");
  EXPECT_FALSE(replaced.clear_name_field);
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"Zed", "mIST"}));
  EXPECT_EQ(list[1].settings, current);

  current.glitch = 0.2f;
  // Adding a new name sorts the whole list without regard to case, giving beta, mIST, Zed, and the
  // replaced preset keeps its 0.7 glitch.
  const PresetCommandOutcome added = save_effect_preset(list, "beta", current, file.writer());
  EXPECT_EQ(added.status, "Saved pre-render effects preset 'beta'.");
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"beta", "mIST", "Zed"}));
  EXPECT_EQ(list[0].settings, current);
  EXPECT_EQ(list[1].settings.glitch, 0.7f);

  // One write per successful command, and the last one carries the list exactly as the caller now
  // holds it.
  ASSERT_EQ(file.written.size(), 2u);
  EXPECT_EQ(file.written.back(), list);
}

TEST(SavePresetTest, BlankNameChangesNothingAndFailedWriteKeepsTheChange) {
  RecordingWriter file;
  std::vector<SavedEffectsPreset> list{preset("Ink")};
  // A name that trims to nothing returns a prompt before any change or write.
  const PresetCommandOutcome blank =
      save_effect_preset(list, " \t ", PreRenderEffectsSettings{}, file.writer());
  EXPECT_EQ(blank.status, "Enter a preset name first.");
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(file.written.empty());

  // With a failing writer, "Glow" is still added and sorted in front of "Ink"; only the status
  // reports the failure.
  file.fail = true;
  const PresetCommandOutcome failed =
      save_effect_preset(list, "Glow", PreRenderEffectsSettings{}, file.writer());
  EXPECT_EQ(failed.status, "Failed to write /x/pre_render_effects.json: No space left on device");
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"Glow", "Ink"}));
}

TEST(DeletePresetTest, RemovesEveryMatchAndEmptiesTheNameField) {
  RecordingWriter file;
  // Both "ink" and "INK" match " Ink " and are removed, while "Inky" stays because matching needs
  // the whole name.
  std::vector<SavedEffectsPreset> list{preset("Glow"), preset("ink"), preset("INK", 0.3f), preset("Inky")};
  const PresetCommandOutcome deleted = delete_effect_preset(list, " Ink ", file.writer());
  // The status quotes the trimmed typed name, not either of the stored spellings.
  EXPECT_EQ(deleted.status, "Deleted pre-render effects preset 'Ink'.");
  EXPECT_TRUE(deleted.clear_name_field);
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"Glow", "Inky"}));
  ASSERT_EQ(file.written.size(), 1u);
  EXPECT_EQ(file.written[0], list);
}

TEST(DeletePresetTest, UnmatchedOrBlankNamesAndFailedWrites) {
  RecordingWriter file;
  std::vector<SavedEffectsPreset> list{preset("Glow")};
  // A prefix such as "Glo" and names that trim to nothing delete nothing and cause no write.
  for (const char* typed : {"Glo", "", "  "}) {
    const PresetCommandOutcome none = delete_effect_preset(list, typed, file.writer());
    EXPECT_EQ(none.status, "No saved preset matched that name.") << typed;
    EXPECT_FALSE(none.clear_name_field);
  }
  EXPECT_TRUE(file.written.empty());

  file.fail = true;
  // The match is removed before the write fails, so the list ends empty while the name field is
  // kept.
  const PresetCommandOutcome failed = delete_effect_preset(list, "GLOW", file.writer());
  EXPECT_EQ(failed.status, "Failed to write /x/pre_render_effects.json: No space left on device");
  EXPECT_FALSE(failed.clear_name_field);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace quib
