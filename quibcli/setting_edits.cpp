/*
 * Implements --look, --style, --set and --list over ConversionSettings. --set sends the settings
 * through their JSON record: it writes them out, walks the dotted path to one node, replaces that
 * node and reads the whole tree back. The profile reader's own checks therefore decide what is
 * accepted, and a failure leaves the settings untouched. --list Settings walks the same record
 * fields through the describe overload set, one line per leaf value. Looks and styles replace a
 * whole settings group with a built-in or saved preset.
 */
#include "quibcli/setting_edits.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <type_traits>

#include "quibcore/convert/render_style.h"
#include "quibcore/model/output_profile.h"
#include "quibapp/settings_files/saved_preset_list.h"
#include "quibapp/settings_json/json_record_io.h"

namespace quib {
namespace {

// The colour switches only ever mirror the output profile; --target chooses them.
constexpr std::array<std::string_view, 2> PROFILE_MIRRORS{"use_ice", "use_ansi_256"};

// ---- one line per setting for --list ----

struct SettingLine {
  std::string path;
  std::string value;
  std::string type;
};
using SettingLines = std::vector<SettingLine>;

void describe(bool value, const std::string& path, SettingLines& out) {
  out.push_back({path, value ? "true" : "false", "true|false"});
}

void describe(float value, const std::string& path, SettingLines& out) {
  out.push_back({path, fmt::format("{}", value), "number"});
}

// The type trait counts bool as unsigned, so bool is excluded here and listed by its own overload;
// a uint8_t field shows "0..255".
template <class U>
  requires(std::is_unsigned_v<U> && !std::is_same_v<U, bool>)
void describe(U value, const std::string& path, SettingLines& out) {
  out.push_back({path, fmt::format("{}", value), fmt::format("0..{}", std::numeric_limits<U>::max())});
}

template <JsonEnum E>
void describe(E value, const std::string& path, SettingLines& out) {
  // Shows the current variant name followed by every accepted name, joined with "|".
  out.push_back({path, std::string(json_enum_name(value)), fmt::format("{}", fmt::join(JsonEnumNames<E>::names, "|"))});
}

// Declared ahead so that the array and vector overloads can forward to it; its body comes after
// every describe overload, so elements that are records also find their overload.
template <class Range>
void describe_elements(const Range& values, const std::string& path, SettingLines& out);

template <class T, std::size_t N>
void describe(const std::array<T, N>& values, const std::string& path, SettingLines& out) {
  describe_elements(values, path, out);
}

template <class T>
void describe(const std::vector<T>& values, const std::string& path, SettingLines& out) {
  describe_elements(values, path, out);
}

template <JsonRecordType T>
void describe(const T& record, const std::string& path, SettingLines& out) {
  JsonRecord<T>::fields(record, [&](std::string_view key, const auto& field) {
    // The two profile mirrors are skipped only at the root, where the path is empty, matching
    // --set's refusal of them.
    if (path.empty() && std::find(PROFILE_MIRRORS.begin(), PROFILE_MIRRORS.end(), key) != PROFILE_MIRRORS.end())
      return;
    describe(field, json_child_path(path, key), out);
  });
}

template <class Range>
void describe_elements(const Range& values, const std::string& path, SettingLines& out) {
  std::size_t i = 0;
  // Each element gets its index appended, so a vector's third entry is listed as "path[2]".
  for (const auto& value : values) describe(value, fmt::format("{}[{}]", path, i++), out);
}

// ---- --set ----

// The node a path names in the settings tree: keys separated by dots, each optionally followed by
// array indices ("coverage_ramp.entries[3].code"); null when the tree has no such node.
nlohmann::json* find_setting_node(nlohmann::json& root, std::string_view path) {
  // Trace of "coverage_ramp.entries[3].code": the segment "coverage_ramp" descends by object key;
  // "entries[3]" takes the key "entries" and then index 3, which must be below the array's size;
  // "code" has no dot after it, so its node is returned.
  nlohmann::json* node = &root;
  while (true) {
    const std::size_t dot = path.find('.');
    std::string_view segment = path.substr(0, dot);
    const std::string_view key = segment.substr(0, segment.find('['));
    segment.remove_prefix(key.size());
    // Empty keys, as in ".x", "a..b" or "[0]", fail here, as does a step into a node that is not
    // an object.
    if (key.empty() || !node->is_object()) return nullptr;
    const auto found = node->find(key);
    if (found == node->end()) return nullptr;
    node = &*found;
    while (!segment.empty()) {
      const std::size_t close = segment.find(']');
      // After the key only "[digits]" groups may follow; "a[1]x" fails here because "x" does not
      // start with '['.
      if (segment.front() != '[' || close == std::string_view::npos || !node->is_array()) return nullptr;
      std::size_t index = 0;
      const std::string_view digits = segment.substr(1, close - 1);
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      // from_chars into an unsigned type rejects a sign, and the whole text between the brackets
      // must be consumed.
      if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || index >= node->size())
        return nullptr;
      node = &(*node)[index];
      segment.remove_prefix(close + 1);
    }
    if (dot == std::string_view::npos) return node;
    path.remove_prefix(dot + 1);
  }
}

// A value as JSON; a bare word that is not JSON ("Ciede2000") is the string it spells.
Result<nlohmann::json> value_node(std::string_view text) {
  Result<nlohmann::json> parsed = parse_json_document(text);
  // A parse error is kept when the text clearly meant JSON (an object, an array or a quoted
  // string); otherwise the bare word becomes a string. So "3" is a number, "true" is a bool, and
  // "[1," is an error.
  if (parsed || (!text.empty() && (text.front() == '{' || text.front() == '[' || text.front() == '"')))
    return parsed;
  return Result<nlohmann::json>::ok(nlohmann::json(std::string(text)));
}

Status set_setting(ConversionSettings& settings, std::string_view assignment) {
  // Splits at the first '=', so the value may itself contain '='; "=x" and text with no '=' are
  // refused.
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0)
    return Status::fail(fmt::format("--set needs PATH=VALUE (got '{}')", assignment));
  const std::string_view path = assignment.substr(0, equals);
  const std::string_view value = assignment.substr(equals + 1);
  if (std::find(PROFILE_MIRRORS.begin(), PROFILE_MIRRORS.end(), path) != PROFILE_MIRRORS.end()) {
    return Status::fail(fmt::format("--set {}: this switch follows the output target; use --target instead", path));
  }
  auto tree = record_to_json(settings);
  // An encoding failure is carried into root, so it is reported under the same "--set PATH:"
  // prefix.
  Result<nlohmann::json> root = tree ? parse_json_document(tree.value()) : Result<nlohmann::json>::fail(tree.error());
  if (!root) return Status::fail(fmt::format("--set {}: {}", path, root.error()));
  nlohmann::json* node = find_setting_node(root.value(), path);
  if (node == nullptr) return Status::fail(fmt::format("--set: unknown setting '{}' (see --list settings)", path));
  Result<nlohmann::json> parsed = value_node(value);
  if (!parsed) return Status::fail(fmt::format("--set {}: {}", path, parsed.error()));
  *node = std::move(parsed).value();
  // Reading into a fresh object, and assigning only on success, leaves settings unchanged on any
  // error.
  ConversionSettings edited;
  if (Status read = read_json_value(root.value(), edited, ""); !read)
    return Status::fail(fmt::format("--set {}: {}", path, read.error()));
  settings = std::move(edited);
  return Status::ok(Done{});
}

// ---- --look and --style ----

std::string look_choices(std::span<const SavedEffectsPreset> saved_looks) {
  std::vector<std::string_view> keys;
  for (const EffectPresetInfo& info : builtin_effect_presets()) keys.push_back(info.key);
  std::string text = fmt::format("{}", fmt::join(keys, ", "));
  if (saved_looks.empty()) return text + " (no saved presets)";
  std::vector<std::string_view> names;
  for (const SavedEffectsPreset& preset : saved_looks) names.push_back(preset.name);
  return fmt::format("{}, or a saved preset: {}", text, fmt::join(names, ", "));
}

Status apply_look(ConversionSettings& settings, std::string_view key,
                  std::span<const SavedEffectsPreset> saved_looks) {
  for (const EffectPresetInfo& info : builtin_effect_presets()) {
    // Built-in keys must match exactly and are tried first, so a saved preset named exactly like a
    // built-in key is never reached through --look.
    if (info.key == key) {
      settings.pre_render_effects = pre_render_effects_settings_from_preset(key);
      return Status::ok(Done{});
    }
  }
  // Saved names are matched as the effects window matches them: trimmed, ASCII case ignored.
  const std::string name = trim_preset_name(key);
  for (const SavedEffectsPreset& preset : saved_looks) {
    // A key that trims to nothing matches no saved preset.
    if (!name.empty() && preset_names_match(preset.name, name)) {
      settings.pre_render_effects = preset.settings;
      return Status::ok(Done{});
    }
  }
  return Status::fail(fmt::format("--look: unknown look '{}': expected {}", key, look_choices(saved_looks)));
}

Status apply_style(ConversionSettings& settings, std::string_view key) {
  // Style keys must match exactly; on failure the message lists every key in RENDER_STYLE_PRESETS
  // order.
  for (const RenderStylePreset& preset : RENDER_STYLE_PRESETS) {
    if (preset.key == key) {
      settings.render_style = preset.settings;
      return Status::ok(Done{});
    }
  }
  std::vector<std::string_view> keys;
  for (const RenderStylePreset& preset : RENDER_STYLE_PRESETS) keys.push_back(preset.key);
  return Status::fail(fmt::format("--style: unknown style '{}': expected {}", key, fmt::join(keys, ", ")));
}

}  // namespace

Status apply_setting_edit(ConversionSettings& settings, const SettingEdit& edit,
                          std::span<const SavedEffectsPreset> saved_looks) {
  switch (edit.kind) {
    case SettingEdit::Kind::Look: return apply_look(settings, edit.text, saved_looks);
    case SettingEdit::Kind::Style: return apply_style(settings, edit.text);
    case SettingEdit::Kind::Set: return set_setting(settings, edit.text);
  }
  // Reached only if kind holds a value outside the three enumerators.
  return Status::fail("unknown setting edit");
}

std::string list_text(ListTopic topic, std::span<const SavedEffectsPreset> saved_looks,
                      const ConversionSettings& settings) {
  std::string text;
  switch (topic) {
    case ListTopic::Looks:
      for (const EffectPresetInfo& info : builtin_effect_presets())
        text += fmt::format("{:<20} {}: {}\n", info.key, info.label, info.description);
      // Saved presets are listed after the built-ins, by name only.
      for (const SavedEffectsPreset& preset : saved_looks) text += fmt::format("{:<20} saved preset\n", preset.name);
      break;
    case ListTopic::Styles:
      for (const RenderStylePreset& preset : RENDER_STYLE_PRESETS)
        text += fmt::format("{:<20} {}: {}\n", preset.key, preset.label, preset.description);
      break;
    case ListTopic::Targets:
      for (const OutputProfile& profile : OUTPUT_PROFILES)
        text += fmt::format("{:<20} {}: {}\n", profile.key, profile.label, profile.description);
      break;
    case ListTopic::Settings: {
      SettingLines lines;
      // Starts at the root, whose empty path is what lets the record overload skip the mirrors.
      describe(settings, "", lines);
      for (const SettingLine& line : lines) text += fmt::format("{} = {}  ({})\n", line.path, line.value, line.type);
      break;
    }
  }
  return text;
}

}  // namespace quib
