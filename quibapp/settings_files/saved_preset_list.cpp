/*
 * Edits the saved effect presets list in memory, then hands the whole list to a writer. Names are
 * trimmed of Unicode white space decoded from UTF-8 and compared with ASCII-only case folding. The
 * list is ordered by a key lower-cased with the C.UTF-8 locale's tables. Save replaces a matching
 * entry in place, or appends an entry and re-sorts; Delete removes every match. Both keep the
 * in-memory change when the writer fails, and only a successful Delete asks for the name field to
 * be emptied.
 */
#include "quibapp/settings_files/saved_preset_list.h"

#include <fmt/format.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "quibcore/util/utf8.h"

namespace quib {

namespace {

// Without a writer (a session that keeps no settings folder) the list changes in memory only.
Status write_or_keep(const SavedPresetsWriter& write, std::span<const SavedEffectsPreset> presets) {
  // An empty std::function counts as no writer, and success is returned without writing.
  return write ? write(presets) : Status::ok(Done{});
}

}  // namespace

namespace {

// The characters with the Unicode White_Space property.
constexpr std::array<char32_t, 25> WHITE_SPACE{
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) {
  return std::find(WHITE_SPACE.begin(), WHITE_SPACE.end(), c) != WHITE_SPACE.end();
}

// The start of the character that ends just before `end` (1 byte back when malformed).
std::size_t start_of_last_char(std::string_view s, std::size_t end) {
  // Tries a 2-, 3- and then 4-byte sequence ending at `end`, taking one only when it decodes to
  // exactly that length: for "é" (C3 A9), back 2 decodes at C3 with length 2.
  for (std::size_t back = 2; back <= 4 && back <= end; ++back) {
    const Utf8Char c = decode_utf8_at(s, end - back);
    if (c.valid && c.length == back) return end - back;
  }
  // ASCII and malformed bytes both land here; callers pass `end` of at least 1.
  return end - 1;
}

// The C.UTF-8 locale's case tables hold the Unicode simple mappings, whatever locale the user runs.
locale_t unicode_ctype() {
  // Created on the first call and kept for the process; it is null when the system has no C.UTF-8
  // locale.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t to_lower(char32_t c) {
  // ASCII is lowered directly, without the locale.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  const locale_t locale = unicode_ctype();
  // Without the locale, non-ASCII characters keep their case, and the sort orders them by their
  // own code points.
  if (locale == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

std::string trim_preset_name(std::string_view name) {
  std::size_t begin = 0;
  while (begin < name.size()) {
    const Utf8Char c = decode_utf8_at(name, begin);
    // An undecodable byte ends the trim, so invalid leading bytes stay.
    if (!c.valid || !is_white_space(c.code)) break;
    begin += c.length;
  }
  std::size_t end = name.size();
  while (end > begin) {
    const std::size_t start = start_of_last_char(name, end);
    const Utf8Char c = decode_utf8_at(name, start);
    // The last character must decode to exactly the bytes up to `end`; otherwise trimming stops
    // there.
    if (!c.valid || c.length != end - start || !is_white_space(c.code)) break;
    end = start;
  }
  return std::string(name.substr(begin, end - begin));
}

bool preset_names_match(std::string_view a, std::string_view b) {
  // Bytes are compared, so "É" and "é" do not match, although the sort key lowers both to the same
  // character.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool saved_preset_name_exists(std::span<const SavedEffectsPreset> presets, std::string_view typed_name) {
  const std::string name = trim_preset_name(typed_name);
  // An empty trimmed name matches nothing, not even an entry with an empty name.
  return !name.empty() && std::any_of(presets.begin(), presets.end(), [&](const SavedEffectsPreset& p) {
    return preset_names_match(p.name, name);
  });
}

std::string preset_sort_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const Utf8Char c = decode_utf8_at(name, pos);
    if (c.valid) {
      append_utf8(key, to_lower(c.code));
    } else {
      // An undecodable byte is kept unchanged in the key.
      key += name[pos];
    }
    pos += c.length;
  }
  return key;
}

void sort_saved_effect_presets(std::vector<SavedEffectsPreset>& presets) {
  std::vector<std::pair<std::string, SavedEffectsPreset>> keyed;
  keyed.reserve(presets.size());
  // Each key is computed once rather than in every comparison; the presets are moved out here and
  // moved back after the sort.
  for (SavedEffectsPreset& preset : presets)
    keyed.emplace_back(preset_sort_key(preset.name), std::move(preset));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < presets.size(); ++i) presets[i] = std::move(keyed[i].second);
}

PresetCommandOutcome save_effect_preset(std::vector<SavedEffectsPreset>& presets, std::string_view typed_name,
                                        const PreRenderEffectsSettings& current,
                                        const SavedPresetsWriter& write) {
  const std::string name = trim_preset_name(typed_name);
  if (name.empty()) return {std::string(PRESET_NAME_MISSING), false};

  const auto existing = std::find_if(presets.begin(), presets.end(), [&](const SavedEffectsPreset& p) {
    return preset_names_match(p.name, name);
  });
  // No re-sort on replace: matching names differ only in ASCII case, which the sort key lowers
  // away, so the entry's place stays right.
  if (existing != presets.end()) {
    *existing = {name, current};
  } else {
    presets.push_back({name, current});
    // The stable sort keeps an appended entry after any older entry with an equal key.
    sort_saved_effect_presets(presets);
  }
  Status written = write_or_keep(write, presets);
  // The list is not rolled back; the write's error text becomes the status.
  if (!written) return {written.error(), false};
  // Save leaves the name field filled, unlike Delete.
  return {fmt::format("Saved pre-render effects preset '{}'.", name), false};
}

PresetCommandOutcome delete_effect_preset(std::vector<SavedEffectsPreset>& presets,
                                          std::string_view typed_name, const SavedPresetsWriter& write) {
  const std::string name = trim_preset_name(typed_name);
  // An empty or white-space-only name gives the unmatched message here, not PRESET_NAME_MISSING.
  if (!saved_preset_name_exists(presets, name)) return {std::string(PRESET_NAME_UNMATCHED), false};

  // Removes every match, so a list holding both "Soft" and "soft" loses both.
  std::erase_if(presets, [&](const SavedEffectsPreset& p) { return preset_names_match(p.name, name); });
  Status written = write_or_keep(write, presets);
  if (!written) return {written.error(), false};
  return {fmt::format("Deleted pre-render effects preset '{}'.", name), true};
}

}  // namespace quib
