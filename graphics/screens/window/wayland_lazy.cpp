// The libwayland-client, libxkbcommon and libdecor calls of the Wayland
// window, loaded on first use as SDL's are (sdl_lazy.cpp): a run with no
// window, or one on X11, loads none of them. Each function resolves its
// namesake once and forwards to it; without the library it fails as the
// library itself fails (a null object, -1), and the window says so.
//
// libwayland's requests go through one variadic call, which cannot be
// forwarded as it is: its arguments are read by the request's signature
// into an array and handed to the array form. The signature is the
// interface of the object the request is sent on, which the library keeps
// to itself, so every object made through here is noted with its interface
// (the display, and each new object a request makes) until destroyed.
// Objects that libdecor makes never pass here: it calls the library
// itself.
#include <dlfcn.h>
#include <libdecor.h>
#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdint>
#include <unordered_map>
#include <vector>

extern "C" const struct wl_interface wl_display_interface;

namespace {

void* open_library(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* wayland_library() {
  static void* const lib = open_library("libwayland-client.so.0");
  return lib;
}
void* xkb_library() {
  static void* const lib = open_library("libxkbcommon.so.0");
  return lib;
}
void* decor_library() {
  static void* const lib = open_library("libdecor-0.so.0");
  return lib;
}

template <class Fn>
Fn* resolve(void* lib, const char* name) {
  return lib != nullptr ? reinterpret_cast<Fn*>(dlsym(lib, name)) : nullptr;
}

// The interface of each object made through here.
std::unordered_map<const void*, const wl_interface*>& interfaces() {
  static auto* const map = new std::unordered_map<const void*, const wl_interface*>;
  return *map;
}

}  // namespace

#define LAZY_IN(lib, name, fallback, ...)                          \
  static auto* const real = resolve<decltype(name)>(lib(), #name); \
  return real != nullptr ? real(__VA_ARGS__) : fallback

#define LAZY_VOID_IN(lib, name, ...)                               \
  static auto* const real = resolve<decltype(name)>(lib(), #name); \
  if (real != nullptr) real(__VA_ARGS__)

#define WL(name, fallback, ...) LAZY_IN(wayland_library, name, fallback, __VA_ARGS__)
#define XKB(name, fallback, ...) LAZY_IN(xkb_library, name, fallback, __VA_ARGS__)
#define DECOR(name, fallback, ...) LAZY_IN(decor_library, name, fallback, __VA_ARGS__)

extern "C" {

wl_display* wl_display_connect(const char* name) {
  static auto* const real = resolve<decltype(wl_display_connect)>(wayland_library(), __func__);
  wl_display* display = real != nullptr ? real(name) : nullptr;
  if (display != nullptr) interfaces()[display] = &wl_display_interface;
  return display;
}

void wl_display_disconnect(wl_display* display) {
  interfaces().clear();
  LAZY_VOID_IN(wayland_library, wl_display_disconnect, display);
}

int wl_display_get_fd(wl_display* display) { WL(wl_display_get_fd, -1, display); }
int wl_display_roundtrip(wl_display* display) { WL(wl_display_roundtrip, -1, display); }
int wl_display_dispatch_pending(wl_display* display) {
  WL(wl_display_dispatch_pending, -1, display);
}
int wl_display_prepare_read(wl_display* display) { WL(wl_display_prepare_read, -1, display); }
int wl_display_read_events(wl_display* display) { WL(wl_display_read_events, -1, display); }
void wl_display_cancel_read(wl_display* display) {
  LAZY_VOID_IN(wayland_library, wl_display_cancel_read, display);
}
int wl_display_flush(wl_display* display) { WL(wl_display_flush, -1, display); }
int wl_display_get_error(wl_display* display) { WL(wl_display_get_error, -1, display); }

int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  WL(wl_proxy_add_listener, -1, proxy, implementation, data);
}

uint32_t wl_proxy_get_version(wl_proxy* proxy) { WL(wl_proxy_get_version, 0, proxy); }

void wl_proxy_destroy(wl_proxy* proxy) {
  interfaces().erase(proxy);
  LAZY_VOID_IN(wayland_library, wl_proxy_destroy, proxy);
}

wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface,
                                 uint32_t version, uint32_t flags, ...) {
  static auto* const real = resolve<decltype(wl_proxy_marshal_array_flags)>(
      wayland_library(), "wl_proxy_marshal_array_flags");
  const auto known = interfaces().find(proxy);
  if (real == nullptr || known == interfaces().end()) return nullptr;
  const char* signature = known->second->methods[opcode].signature;
  std::vector<wl_argument> args;
  va_list ap;
  va_start(ap, flags);
  for (const char* s = signature; *s != '\0'; ++s) {
    wl_argument arg{};
    switch (*s) {
      case 'i':
        arg.i = va_arg(ap, int32_t);
        break;
      case 'u':
        arg.u = va_arg(ap, uint32_t);
        break;
      case 'f':
        arg.f = va_arg(ap, wl_fixed_t);
        break;
      case 's':
        arg.s = va_arg(ap, const char*);
        break;
      case 'o':  // an object, or the placeholder for a new one
      case 'n':
        arg.o = va_arg(ap, wl_object*);
        break;
      case 'a':
        arg.a = va_arg(ap, wl_array*);
        break;
      case 'h':
        arg.h = va_arg(ap, int32_t);
        break;
      default:  // the version it came in, and '?' (may be null)
        continue;
    }
    args.push_back(arg);
  }
  va_end(ap);
  if ((flags & WL_MARSHAL_FLAG_DESTROY) != 0) interfaces().erase(proxy);
  wl_proxy* made = real(proxy, opcode, interface, version, flags, args.data());
  if (made != nullptr && interface != nullptr) interfaces()[made] = interface;
  return made;
}

xkb_context* xkb_context_new(enum xkb_context_flags flags) { XKB(xkb_context_new, nullptr, flags); }
void xkb_context_unref(xkb_context* context) {
  LAZY_VOID_IN(xkb_library, xkb_context_unref, context);
}
xkb_keymap* xkb_keymap_new_from_string(xkb_context* context, const char* string,
                                       enum xkb_keymap_format format,
                                       enum xkb_keymap_compile_flags flags) {
  XKB(xkb_keymap_new_from_string, nullptr, context, string, format, flags);
}
void xkb_keymap_unref(xkb_keymap* keymap) { LAZY_VOID_IN(xkb_library, xkb_keymap_unref, keymap); }
int xkb_keymap_key_get_syms_by_level(xkb_keymap* keymap, xkb_keycode_t key,
                                     xkb_layout_index_t layout, xkb_level_index_t level,
                                     const xkb_keysym_t** syms) {
  XKB(xkb_keymap_key_get_syms_by_level, 0, keymap, key, layout, level, syms);
}
xkb_state* xkb_state_new(xkb_keymap* keymap) { XKB(xkb_state_new, nullptr, keymap); }
void xkb_state_unref(xkb_state* state) { LAZY_VOID_IN(xkb_library, xkb_state_unref, state); }
enum xkb_state_component xkb_state_update_mask(xkb_state* state, xkb_mod_mask_t depressed,
                                               xkb_mod_mask_t latched, xkb_mod_mask_t locked,
                                               xkb_layout_index_t depressed_layout,
                                               xkb_layout_index_t latched_layout,
                                               xkb_layout_index_t locked_layout) {
  XKB(xkb_state_update_mask, xkb_state_component{}, state, depressed, latched, locked,
      depressed_layout, latched_layout, locked_layout);
}
xkb_keysym_t xkb_state_key_get_one_sym(xkb_state* state, xkb_keycode_t key) {
  XKB(xkb_state_key_get_one_sym, XKB_KEY_NoSymbol, state, key);
}
xkb_layout_index_t xkb_state_key_get_layout(xkb_state* state, xkb_keycode_t key) {
  XKB(xkb_state_key_get_layout, 0, state, key);
}
int xkb_state_key_get_utf8(xkb_state* state, xkb_keycode_t key, char* buffer, size_t size) {
  if (size > 0) *buffer = '\0';
  XKB(xkb_state_key_get_utf8, 0, state, key, buffer, size);
}
int xkb_state_mod_name_is_active(xkb_state* state, const char* name,
                                 enum xkb_state_component type) {
  XKB(xkb_state_mod_name_is_active, -1, state, name, type);
}
uint32_t xkb_keysym_to_utf32(xkb_keysym_t keysym) { XKB(xkb_keysym_to_utf32, 0, keysym); }
xkb_keysym_t xkb_keysym_to_lower(xkb_keysym_t keysym) { XKB(xkb_keysym_to_lower, keysym, keysym); }

libdecor* libdecor_new(wl_display* display, libdecor_interface* iface) {
  DECOR(libdecor_new, nullptr, display, iface);
}
void libdecor_unref(libdecor* context) { LAZY_VOID_IN(decor_library, libdecor_unref, context); }
libdecor_frame* libdecor_decorate(libdecor* context, wl_surface* surface,
                                  libdecor_frame_interface* iface, void* user_data) {
  DECOR(libdecor_decorate, nullptr, context, surface, iface, user_data);
}
void libdecor_frame_unref(libdecor_frame* frame) {
  LAZY_VOID_IN(decor_library, libdecor_frame_unref, frame);
}
void libdecor_frame_set_title(libdecor_frame* frame, const char* title) {
  LAZY_VOID_IN(decor_library, libdecor_frame_set_title, frame, title);
}
void libdecor_frame_set_app_id(libdecor_frame* frame, const char* app_id) {
  LAZY_VOID_IN(decor_library, libdecor_frame_set_app_id, frame, app_id);
}
void libdecor_frame_map(libdecor_frame* frame) {
  LAZY_VOID_IN(decor_library, libdecor_frame_map, frame);
}
bool libdecor_configuration_get_content_size(libdecor_configuration* configuration,
                                             libdecor_frame* frame, int* width, int* height) {
  DECOR(libdecor_configuration_get_content_size, false, configuration, frame, width, height);
}
libdecor_state* libdecor_state_new(int width, int height) {
  DECOR(libdecor_state_new, nullptr, width, height);
}
void libdecor_state_free(libdecor_state* state) {
  LAZY_VOID_IN(decor_library, libdecor_state_free, state);
}
void libdecor_frame_commit(libdecor_frame* frame, libdecor_state* state,
                           libdecor_configuration* configuration) {
  LAZY_VOID_IN(decor_library, libdecor_frame_commit, frame, state, configuration);
}

}  // extern "C"
