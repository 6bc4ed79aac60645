// The libwayland-client, libxkbcommon and libdecor calls of the Wayland
// window, loaded on first use as SDL's are (sdl_lazy.cpp), through the one
// lazy loader (graphics/lazy_library.h): a run with no window, or one on
// X11, loads none of them. Each function forwards to its namesake; without
// the library it fails as the library itself fails (a null object, -1),
// and the window says so.
//
// libwayland's requests go through one variadic call, which cannot be
// forwarded as it is: its arguments are read by the request's signature
// into an array and handed to the array form. The signature is the
// interface of the object the request is sent on, which the library keeps
// to itself, so every object made through here is noted with its interface
// (the display, and each new object a request makes) until destroyed.
// Objects that libdecor makes never pass here: it calls the library
// itself.
#include <libdecor.h>
#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "graphics/lazy_library.h"

extern "C" const struct wl_interface wl_display_interface;

namespace {

using graphics::lazy_symbol;
using graphics::LazyLibrary;
using graphics::LazySymbol;

// The symbol lists, as data: each name becomes a field of the functions'
// struct and a row of the loader's table.
#define WAYLAND_SYMBOLS(X)       \
  X(wl_display_connect)          \
  X(wl_display_get_fd)           \
  X(wl_display_roundtrip)        \
  X(wl_display_dispatch_pending) \
  X(wl_display_prepare_read)     \
  X(wl_display_read_events)      \
  X(wl_display_flush)            \
  X(wl_display_get_error)        \
  X(wl_proxy_add_listener)       \
  X(wl_proxy_get_version)        \
  X(wl_display_disconnect)       \
  X(wl_display_cancel_read)      \
  X(wl_proxy_destroy)            \
  X(wl_proxy_marshal_array_flags)

#define XKB_SYMBOLS(X)                \
  X(xkb_context_new)                  \
  X(xkb_keymap_new_from_string)       \
  X(xkb_keymap_key_get_syms_by_level) \
  X(xkb_state_new)                    \
  X(xkb_state_update_mask)            \
  X(xkb_state_key_get_one_sym)        \
  X(xkb_state_key_get_layout)         \
  X(xkb_state_key_get_utf8)           \
  X(xkb_state_mod_name_is_active)     \
  X(xkb_keysym_to_utf32)              \
  X(xkb_keysym_to_lower)              \
  X(xkb_context_unref)                \
  X(xkb_keymap_unref)                 \
  X(xkb_state_unref)

#define DECOR_SYMBOLS(X)                     \
  X(libdecor_new)                            \
  X(libdecor_decorate)                       \
  X(libdecor_configuration_get_content_size) \
  X(libdecor_state_new)                      \
  X(libdecor_unref)                          \
  X(libdecor_frame_unref)                    \
  X(libdecor_frame_set_title)                \
  X(libdecor_frame_set_app_id)               \
  X(libdecor_frame_map)                      \
  X(libdecor_state_free)                     \
  X(libdecor_frame_commit)

// A field's declaration: its name cannot be put in parentheses.
#define LAZY_FIELD(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
#define LAZY_ROW(Struct, name) lazy_symbol<&Struct::name>(#name),
#define WAYLAND_ROW(name) LAZY_ROW(Wayland, name)
#define XKB_ROW(name) LAZY_ROW(Xkb, name)
#define DECOR_ROW(name) LAZY_ROW(Decor, name)

struct Wayland {
  WAYLAND_SYMBOLS(LAZY_FIELD)
};
constexpr LazySymbol<Wayland> kWaylandSymbols[] = {WAYLAND_SYMBOLS(WAYLAND_ROW)};

struct Xkb {
  XKB_SYMBOLS(LAZY_FIELD)
};
constexpr LazySymbol<Xkb> kXkbSymbols[] = {XKB_SYMBOLS(XKB_ROW)};

struct Decor {
  DECOR_SYMBOLS(LAZY_FIELD)
};
constexpr LazySymbol<Decor> kDecorSymbols[] = {DECOR_SYMBOLS(DECOR_ROW)};

// libwayland-client 1.20 has the array form of its requests.
const Wayland* wayland_library() {
  static LazyLibrary<Wayland> library("libwayland-client.so.0", kWaylandSymbols);
  return library.get();
}
const Xkb* xkb_library() {
  static LazyLibrary<Xkb> library("libxkbcommon.so.0", kXkbSymbols);
  return library.get();
}
const Decor* decor_library() {
  static LazyLibrary<Decor> library("libdecor-0.so.0", kDecorSymbols);
  return library.get();
}

// The interface of each object made through here.
std::unordered_map<const void*, const wl_interface*>& interfaces() {
  static auto* const map = new std::unordered_map<const void*, const wl_interface*>;
  return *map;
}

// The arguments a request's signature names, taken from the caller's
// variable arguments (as vprintf takes them, so that the list is read in
// one place). clang's analyzer, run on several files at once, takes a
// va_list parameter for one never started (its valist checker sees no
// va_start in this function): a false positive, held off here alone.
// NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
std::vector<wl_argument> request_arguments(const char* signature, va_list ap) {
  std::vector<wl_argument> args;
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
  return args;
}
// NOLINTEND(clang-analyzer-valist.Uninitialized)

}  // namespace

#define LAZY_IN(lib, name, fallback, ...) \
  const auto* functions = lib();          \
  return functions != nullptr ? functions->name(__VA_ARGS__) : fallback

#define LAZY_VOID_IN(lib, name, ...) \
  if (const auto* functions = lib()) functions->name(__VA_ARGS__)

#define WL(name, fallback, ...) LAZY_IN(wayland_library, name, fallback, __VA_ARGS__)
#define XKB(name, fallback, ...) LAZY_IN(xkb_library, name, fallback, __VA_ARGS__)
#define DECOR(name, fallback, ...) LAZY_IN(decor_library, name, fallback, __VA_ARGS__)

extern "C" {

wl_display* wl_display_connect(const char* name) {
  const Wayland* functions = wayland_library();
  wl_display* display = functions != nullptr ? functions->wl_display_connect(name) : nullptr;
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
  const Wayland* functions = wayland_library();
  const auto known = interfaces().find(proxy);
  if (functions == nullptr || known == interfaces().end()) return nullptr;
  va_list ap;
  va_start(ap, flags);
  std::vector<wl_argument> args = request_arguments(known->second->methods[opcode].signature, ap);
  va_end(ap);
  if ((flags & WL_MARSHAL_FLAG_DESTROY) != 0) interfaces().erase(proxy);
  wl_proxy* made = functions->wl_proxy_marshal_array_flags(proxy, opcode, interface, version, flags,
                                                           args.data());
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
