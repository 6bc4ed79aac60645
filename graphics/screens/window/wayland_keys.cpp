#include "graphics/screens/window/wayland_keys.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <string>

namespace graphics {
namespace {

struct SymPair {
  std::uint32_t keysym;
  int sdl;
};

// The keys that are not characters, as the SDL window knows them. The
// keypad without Num Lock gives its second meaning's symbol, the same key
// as the main block's.
constexpr SymPair kNamed[] = {
    {XKB_KEY_Return, SDLK_RETURN},
    {XKB_KEY_KP_Enter, SDLK_KP_ENTER},
    {XKB_KEY_Escape, SDLK_ESCAPE},
    {XKB_KEY_BackSpace, SDLK_BACKSPACE},
    {XKB_KEY_Tab, SDLK_TAB},
    {XKB_KEY_ISO_Left_Tab, SDLK_TAB},
    {XKB_KEY_Up, SDLK_UP},
    {XKB_KEY_Down, SDLK_DOWN},
    {XKB_KEY_Left, SDLK_LEFT},
    {XKB_KEY_Right, SDLK_RIGHT},
    {XKB_KEY_Home, SDLK_HOME},
    {XKB_KEY_End, SDLK_END},
    {XKB_KEY_Prior, SDLK_PAGEUP},
    {XKB_KEY_Next, SDLK_PAGEDOWN},
    {XKB_KEY_Insert, SDLK_INSERT},
    {XKB_KEY_Delete, SDLK_DELETE},
    {XKB_KEY_KP_Up, SDLK_UP},
    {XKB_KEY_KP_Down, SDLK_DOWN},
    {XKB_KEY_KP_Left, SDLK_LEFT},
    {XKB_KEY_KP_Right, SDLK_RIGHT},
    {XKB_KEY_KP_Home, SDLK_HOME},
    {XKB_KEY_KP_End, SDLK_END},
    {XKB_KEY_KP_Prior, SDLK_PAGEUP},
    {XKB_KEY_KP_Next, SDLK_PAGEDOWN},
    {XKB_KEY_KP_Insert, SDLK_INSERT},
    {XKB_KEY_KP_Delete, SDLK_DELETE},
    {XKB_KEY_F1, SDLK_F1},
    {XKB_KEY_F2, SDLK_F2},
    {XKB_KEY_F3, SDLK_F3},
    {XKB_KEY_F4, SDLK_F4},
    {XKB_KEY_F5, SDLK_F5},
    {XKB_KEY_F6, SDLK_F6},
    {XKB_KEY_F7, SDLK_F7},
    {XKB_KEY_F8, SDLK_F8},
    {XKB_KEY_F9, SDLK_F9},
    {XKB_KEY_F10, SDLK_F10},
    {XKB_KEY_F11, SDLK_F11},
    {XKB_KEY_F12, SDLK_F12},
};

// The letter keys' places (Linux input codes), a to z, as on a US board:
// the place a Ctrl chord goes by when the layout puts no Latin letter there.
constexpr std::array<std::uint32_t, 26> kLetterPlaces = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

int sdl_scancode(std::uint32_t evdev) {
  for (std::size_t i = 0; i < kLetterPlaces.size(); ++i) {
    if (kLetterPlaces[i] == evdev) return SDL_SCANCODE_A + static_cast<int>(i);
  }
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace

KeyResult wayland_key_codes(const XkbPress& press) {
  int sym = static_cast<int>(press.base);
  for (const SymPair& p : kNamed) {
    if (p.keysym == press.keysym) sym = p.sdl;
  }
  int mod = 0;
  if (press.ctrl) mod |= KMOD_CTRL;
  if (press.num_lock) mod |= KMOD_NUM;
  KeyResult keys = window_key_codes(sym, sdl_scancode(press.evdev), mod);
  if (!keys.codes.empty() || keys.interrupt) return keys;
  // A named key that gives no code (a modifier) types nothing either.
  std::string text;
  for (const char c : press.text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) text += c;
  }
  return KeyResult{text_codes(text), false};
}

}  // namespace graphics
