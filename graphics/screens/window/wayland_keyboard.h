// The Wayland window's keyboard: the seat's keyboard whenever the seat has
// one, the keymap the compositor sends compiled by libxkbcommon, the state
// its modifiers keep, and each press turned into getch's codes
// (wayland_keys.h) for the wait. A held key gives one key: no repeat.
#pragma once

struct wl_seat;
struct wl_keyboard;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace graphics {

class KeyWait;

class WaylandKeyboard {
 public:
  WaylandKeyboard() = default;
  ~WaylandKeyboard();
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  // False when libxkbcommon cannot be had.
  bool start();
  // The seat the window was given (one is enough: the first).
  void use_seat(wl_seat* seat);
  bool has_seat() const { return seat_ != nullptr; }
  // Where the presses go; nowhere (dropped) before the window appears.
  void deliver_to(KeyWait* wait) { wait_ = wait; }

 private:
  static void on_capabilities(void* data, wl_seat* seat, unsigned caps);
  static void on_keymap(void* data, wl_keyboard*, unsigned format, int fd, unsigned size);
  static void on_key(void* data, wl_keyboard*, unsigned, unsigned, unsigned key, unsigned state);
  static void on_modifiers(void* data, wl_keyboard*, unsigned, unsigned depressed, unsigned latched,
                           unsigned locked, unsigned group);
  void release_keyboard();

  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keys_ = nullptr;
  KeyWait* wait_ = nullptr;
};

}  // namespace graphics
