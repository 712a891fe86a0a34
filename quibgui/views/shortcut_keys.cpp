#include "quibgui/views/shortcut_keys.h"

#include <utility>

namespace quib {

namespace {

constexpr int MODIFIERS = key_event::MOD_SHIFT | key_event::MOD_CONTROL | key_event::MOD_ALT | key_event::MOD_SUPER;

// The layout's letter for the key: its name when that is one ASCII letter, else the key code, which for
// letter keys is the upper-case letter of the US layout.
char letter_of(int key, const char* key_name) {
  if (key_name != nullptr && key_name[0] != '\0' && key_name[1] == '\0') {
    const char c = key_name[0];
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return 0;
  }
  if (key_name == nullptr && key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 'a');
  return 0;
}

}  // namespace

bool ShortcutPress::alt_only() const { return (mods & MODIFIERS) == key_event::MOD_ALT; }
bool ShortcutPress::no_modifier() const { return (mods & MODIFIERS) == 0; }

std::optional<ShortcutPress> shortcut_press_from_key_event(int key, int action, int mods, const char* key_name) {
  // Held keys repeat; a shortcut fires once per press.
  if (action != key_event::PRESS) return std::nullopt;
  if (key == key_event::KEY_ESCAPE) return ShortcutPress{key, 0, true, mods};
  const char letter = letter_of(key, key_name);
  if (letter == 0) return std::nullopt;
  return ShortcutPress{key, letter, false, mods};
}

void ShortcutQueue::record(int key, int action, int mods, const char* key_name) {
  if (std::optional<ShortcutPress> press = shortcut_press_from_key_event(key, action, mods, key_name))
    presses_.push_back(*press);
}

std::vector<ShortcutPress> ShortcutQueue::take() { return std::exchange(presses_, {}); }

}  // namespace quib
