// Key presses on the Wayland window, as libxkbcommon reports them, into
// getch's codes: the same codes as the SDL window's keys (keys.h), so
// that a key means the same on X11 and on Wayland, in any layout. Pure,
// so the table can be checked without a compositor.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/input/keys.h"

namespace graphics {

struct XkbPress {
  std::uint32_t keysym = 0;  // the key's symbol in the current state
  char32_t base = 0;         // the character of its first level, lower case (0: none)
  std::uint32_t evdev = 0;   // the key's place (Linux input code, the keycode less 8)
  bool ctrl = false;
  bool num_lock = false;
  std::string_view text;  // what the press types (UTF-8), as xkb gives it
};

// One press, one key: the codes of a special key or a Ctrl chord, else
// those of the text it types (control characters are no text).
KeyResult wayland_key_codes(const XkbPress& press);

}  // namespace graphics
