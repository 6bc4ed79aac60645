// A keyboard for the Wayland tests: one virtual keyboard (the compositor's
// zwp_virtual_keyboard_v1) held from start to end, typing what standard
// input asks into the focused window, as a user at a US keyboard would.
// One keyboard for the whole run: one that is plugged in and out for each
// key loses keys (and SDL 2.26 does not survive it).
//
// Commands, one a line; each answers "ok" once the compositor has taken
// every key of it (or "error ..."):
//   type TEXT    the characters of TEXT (ASCII), Shift where the layout needs it
//   key NAME     one key by its keysym name (Return, space, Left, ...)
//   quit
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "virtual-keyboard-client-protocol.h"

namespace {

wl_seat* g_seat = nullptr;
zwp_virtual_keyboard_manager_v1* g_manager = nullptr;

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && g_seat == nullptr) {
    g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {on_global, on_global_remove};

// Where a keysym sits in the keymap: its evdev key code and whether Shift
// reaches it.
struct Place {
  std::uint32_t key = 0;
  bool shift = false;
};

class Typist {
 public:
  Typist(wl_display* display, zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
      : display_(display), keyboard_(keyboard), keymap_(keymap) {
    shift_ = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  }

  bool find(xkb_keysym_t sym, Place& place) const {
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap_),
                        max = xkb_keymap_max_keycode(keymap_);
    for (int level = 0; level < 2; ++level) {
      for (xkb_keycode_t code = min; code <= max; ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(
            keymap_, code, 0, static_cast<xkb_level_index_t>(level), &syms);
        for (int i = 0; i < n; ++i) {
          if (syms[i] == sym) {
            place = {code - 8, level == 1};  // xkb codes are evdev's plus 8
            return true;
          }
        }
      }
    }
    return false;
  }

  void press(const Place& place) {
    if (place.shift) zwp_virtual_keyboard_v1_modifiers(keyboard_, shift_, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard_, ++time_, place.key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard_, ++time_, place.key, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (place.shift) zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    // One key at a time reaches the client: a burst in one flush would
    // arrive faster than any typist and could be merged by the client.
    wl_display_roundtrip(display_);
  }

 private:
  wl_display* display_;
  zwp_virtual_keyboard_v1* keyboard_;
  xkb_keymap* keymap_;
  std::uint32_t shift_ = 0;
  std::uint32_t time_ = 0;
};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "vkbd: cannot connect to the compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (g_seat == nullptr || g_manager == nullptr) {
    std::fprintf(stderr, "vkbd: the compositor offers no %s\n",
                 g_seat == nullptr ? "seat" : "virtual keyboard");
    return 1;
  }
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_manager, g_seat);

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    std::fprintf(stderr, "vkbd: cannot compile the US keymap\n");
    return 1;
  }
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const std::size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("vkbd-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
    std::fprintf(stderr, "vkbd: cannot pass the keymap\n");
    return 1;
  }
  std::free(text);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  wl_display_roundtrip(display);
  close(fd);

  Typist typist(display, keyboard, keymap);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    std::string error;
    if (command == "quit") break;
    if (command == "type") {
      for (char c : arg) {
        Place place;
        const xkb_keysym_t sym = xkb_utf32_to_keysym(static_cast<unsigned char>(c));
        if (!typist.find(sym, place)) {
          error = std::string("no key types '") + c + "'";
          break;
        }
        typist.press(place);
      }
    } else if (command == "key") {
      Place place;
      const xkb_keysym_t sym = xkb_keysym_from_name(arg.c_str(), XKB_KEYSYM_NO_FLAGS);
      if (sym == XKB_KEY_NoSymbol || !typist.find(sym, place)) {
        error = "no key " + arg;
      } else {
        typist.press(place);
      }
    } else {
      error = "unknown command " + command;
    }
    if (wl_display_get_error(display) != 0) error = "the compositor closed the connection";
    std::cout << (error.empty() ? "ok" : "error " + error) << std::endl;
  }
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return 0;
}
