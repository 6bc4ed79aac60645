#include "graphics/screens/window/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "graphics/input/keywait.h"
#include "graphics/screens/window/wayland_keys.h"

namespace graphics {
WaylandKeyboard::~WaylandKeyboard() {
  release_keyboard();
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (keys_ != nullptr) xkb_state_unref(keys_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
}

bool WaylandKeyboard::start() {
  if (xkb_ == nullptr) xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  return xkb_ != nullptr;
}

void WaylandKeyboard::use_seat(wl_seat* seat) {
  static const wl_seat_listener kSeat = {
      .capabilities = &WaylandKeyboard::on_capabilities,
      .name = [](void*, wl_seat*, const char*) {},
  };
  seat_ = seat;
  wl_seat_add_listener(seat_, &kSeat, this);
}

// release is version 3's; before it, the object is only forgotten.
void WaylandKeyboard::release_keyboard() {
  if (keyboard_ == nullptr) return;
  if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard_);
  } else {
    wl_keyboard_destroy(keyboard_);
  }
  keyboard_ = nullptr;
}

void WaylandKeyboard::on_capabilities(void* data, wl_seat* seat, unsigned caps) {
  static const wl_keyboard_listener kKeyboard = {
      .keymap = &WaylandKeyboard::on_keymap,
      .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
      .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
      .key = &WaylandKeyboard::on_key,
      .modifiers = &WaylandKeyboard::on_modifiers,
      .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
  };
  auto* self = static_cast<WaylandKeyboard*>(data);
  const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (keyboard && self->keyboard_ == nullptr) {
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &kKeyboard, self);
  } else if (!keyboard) {
    self->release_keyboard();
  }
}

void WaylandKeyboard::on_keymap(void* data, wl_keyboard*, unsigned format, int fd, unsigned size) {
  auto* self = static_cast<WaylandKeyboard*>(data);
  void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0
                   ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                   : MAP_FAILED;
  ::close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap =
      xkb_keymap_new_from_string(self->xkb_, static_cast<const char*>(text),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (keymap == nullptr) return;
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return;
  }
  if (self->keys_ != nullptr) xkb_state_unref(self->keys_);
  if (self->keymap_ != nullptr) xkb_keymap_unref(self->keymap_);
  self->keymap_ = keymap;
  self->keys_ = state;
}

void WaylandKeyboard::on_key(void* data, wl_keyboard*, unsigned, unsigned, unsigned key,
                             unsigned state) {
  auto* self = static_cast<WaylandKeyboard*>(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || self->keys_ == nullptr || self->wait_ == nullptr) {
    return;
  }
  const xkb_keycode_t code = key + 8;  // xkb's keycodes are evdev's plus 8
  XkbPress press;
  press.keysym = xkb_state_key_get_one_sym(self->keys_, code);
  const xkb_keysym_t* base = nullptr;
  if (xkb_keymap_key_get_syms_by_level(self->keymap_, code,
                                       xkb_state_key_get_layout(self->keys_, code), 0, &base) > 0) {
    press.base = xkb_keysym_to_utf32(xkb_keysym_to_lower(base[0]));
  }
  press.evdev = key;
  press.ctrl =
      xkb_state_mod_name_is_active(self->keys_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  press.num_lock =
      xkb_state_mod_name_is_active(self->keys_, XKB_MOD_NAME_NUM, XKB_STATE_MODS_EFFECTIVE) > 0;
  char text[64];
  xkb_state_key_get_utf8(self->keys_, code, text, sizeof text);
  press.text = text;
  self->wait_->add(wayland_key_codes(press));
}

void WaylandKeyboard::on_modifiers(void* data, wl_keyboard*, unsigned, unsigned depressed,
                                   unsigned latched, unsigned locked, unsigned group) {
  auto* self = static_cast<WaylandKeyboard*>(data);
  if (self->keys_ != nullptr) {
    xkb_state_update_mask(self->keys_, depressed, latched, locked, 0, 0, group);
  }
}

}  // namespace graphics
