#pragma once
// The global shortcuts as the window system reports them, one key event at a time. The toolkit only
// looks at which keys are down when a frame starts, so a press and release that both fall between two
// frames never reach it; the shortcuts come from the events themselves instead.

#include <optional>
#include <vector>

namespace quib {

// The window system's codes (GLFW's values), so the views can read its events without including it.
namespace key_event {
inline constexpr int PRESS = 1;
inline constexpr int KEY_ESCAPE = 256;
inline constexpr int MOD_SHIFT = 0x1;
inline constexpr int MOD_CONTROL = 0x2;
inline constexpr int MOD_ALT = 0x4;
inline constexpr int MOD_SUPER = 0x8;
}  // namespace key_event

struct ShortcutPress {
  int key = 0;        // the window system's key code, to hide the key from the widgets once used
  char letter = 0;    // 'a'..'z' as the user's layout labels the key; 0 for Escape
  bool escape = false;
  int mods = 0;       // MOD_* bits held at the press

  bool alt_only() const;
  bool no_modifier() const;

  friend bool operator==(const ShortcutPress&, const ShortcutPress&) = default;
};

// One key event: `key_name` is the text the key produces in the user's keyboard layout (null for keys
// that produce none). Only presses of Escape and of letter keys can be shortcuts.
std::optional<ShortcutPress> shortcut_press_from_key_event(int key, int action, int mods, const char* key_name);

// Presses recorded since the last frame, in the order they happened; the frame takes them all.
class ShortcutQueue {
 public:
  void record(int key, int action, int mods, const char* key_name);
  std::vector<ShortcutPress> take();
  bool empty() const { return presses_.empty(); }

 private:
  std::vector<ShortcutPress> presses_;
};

}  // namespace quib
