#include "graphics/screens/window/wayland_window.h"

#include <errno.h>  // program_invocation_short_name
#include <libdecor.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "fractional-scale-client-protocol.h"
#include "graphics/input/keywait.h"
#include "graphics/screens/window/paint.h"
#include "graphics/screens/window/shm_buffers.h"
#include "graphics/input/signals.h"
#include "graphics/screens/window/wayland_keys.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace graphics {
namespace {

// How long the compositor may take to configure the window it was asked
// to show, as long as a window manager may take to map one on X11.
constexpr long kConfigureLimitMs = 3000;

struct Output {
  wl_output* output = nullptr;
  int scale = 1;
  int width = 0, height = 0;  // the current mode, in physical pixels
};

class WaylandWindow final : public Screen, private WaitSource {
 public:
  WaylandWindow() = default;
  ~WaylandWindow() override { close(); }
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  bool open(std::string& reason);
  void show(const Framebuffer& frame) override;
  WaitResult wait_key(const Framebuffer& frame) override;

 private:
  // WaitSource: the compositor's connection.
  int fd() const override { return fd_; }
  bool busy() const override {
    return dirty_ && configured_ && !lost_ && picture_ != nullptr &&
           buffers_->can_acquire(physical(width_), physical(height_));
  }
  void pump(KeyWait& wait) override;
  void refresh(bool) override {}

  void appear();
  void close();
  bool dispatch();
  void lose(const char* what);
  void paint();
  int surface_scale() const;
  bool fractional() const { return viewport_ != nullptr && scale120_ > 0; }
  int physical(int units) const;
  int initial_scale() const;

  // The listeners: C callbacks with this window as their data.
  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version);
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
  static void on_enter(void* data, wl_surface*, wl_output* output);
  static void on_leave(void* data, wl_surface*, wl_output* output);
  static void on_capabilities(void* data, wl_seat* seat, std::uint32_t caps);
  static void on_keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size);
  static void on_key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                     std::uint32_t state);
  static void on_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                           std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  static void on_configure(libdecor_frame* frame, libdecor_configuration* configuration,
                           void* data);
  static void on_close(libdecor_frame*, void* data);
  static void on_commit(libdecor_frame*, void* data);
  static void on_decor_error(libdecor* context, libdecor_error error, const char* message);
  static void on_toplevel_configure(void* data, xdg_toplevel*, std::int32_t width,
                                    std::int32_t height, wl_array*);
  static void on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial);

  bool make_toplevel(std::string& reason);
  void configured(int width, int height);

  static const wl_registry_listener kRegistry;
  static const wl_surface_listener kSurface;
  static const wl_output_listener kOutput;
  static const wl_seat_listener kSeat;
  static const wl_keyboard_listener kKeyboard;
  static libdecor_interface kDecor;
  static libdecor_frame_interface kFrame;
  static const xdg_wm_base_listener kWmBase;
  static const xdg_surface_listener kXdgSurface;
  static const xdg_toplevel_listener kToplevel;
  static const wp_fractional_scale_v1_listener kFraction;

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  std::vector<Output> outputs_;
  std::vector<wl_output*> entered_;  // the outputs the surface is on
  wl_surface* surface_ = nullptr;
  // Where the compositor draws the decorations, the toplevel is ours;
  // elsewhere libdecor's, which draws them (its plugin loads cairo and
  // pango, some 50 libraries, so only where they are needed).
  xdg_wm_base* wm_base_ = nullptr;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  int asked_width_ = 0, asked_height_ = 0;  // the last toplevel configure's
  // A fractional scale, where the compositor offers one: the buffer is
  // then the window's size in physical pixels, and the viewport maps it
  // one to one onto the surface.
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractions_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fraction_ = nullptr;
  int scale120_ = 0;  // the preferred scale in 120ths, 0 before one is told
  libdecor* decor_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  std::optional<ShmBuffers> buffers_;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keys_ = nullptr;
  int fd_ = -1;

  int width_ = 0, height_ = 0;  // the content's size in the compositor's units
  int scale_ = 1;               // the buffer's scale: physical pixels per unit
  bool mapped_ = false;
  bool configured_ = false;
  bool dirty_ = false;
  bool lost_ = false;
  const Framebuffer* picture_ = nullptr;  // what a repaint paints
  // From the first frame to close, as for the SDL window: a signal between
  // two waits ends the next one.
  std::optional<KeyWait> wait_;
};

// The window libdecor's errors are for: its error callback has no data of
// its own.
WaylandWindow* g_decor_window = nullptr;

const wl_registry_listener WaylandWindow::kRegistry = {
    .global = &WaylandWindow::on_global,
    .global_remove = &WaylandWindow::on_global_remove,
};

const wl_surface_listener WaylandWindow::kSurface = {
    .enter = &WaylandWindow::on_enter,
    .leave = &WaylandWindow::on_leave,
};

const wl_output_listener WaylandWindow::kOutput = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, const char*, const char*, std::int32_t) {},
    .mode =
        [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
           std::int32_t height, std::int32_t) {
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          for (Output& o : static_cast<WaylandWindow*>(data)->outputs_) {
            if (o.output == output) {
              o.width = width;
              o.height = height;
            }
          }
        },
    .done = [](void*, wl_output*) {},
    .scale =
        [](void* data, wl_output* output, std::int32_t factor) {
          auto* self = static_cast<WaylandWindow*>(data);
          const int before = self->surface_scale();
          for (Output& o : self->outputs_) {
            if (o.output == output) o.scale = std::max(1, factor);
          }
          if (self->surface_scale() != before) self->dirty_ = true;
        },
    .name = nullptr,  // version 4's, not bound
    .description = nullptr,
};

const wl_seat_listener WaylandWindow::kSeat = {
    .capabilities = &WaylandWindow::on_capabilities,
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener WaylandWindow::kKeyboard = {
    .keymap = &WaylandWindow::on_keymap,
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key = &WaylandWindow::on_key,
    .modifiers = &WaylandWindow::on_modifiers,
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

libdecor_interface WaylandWindow::kDecor = {
    .error = &WaylandWindow::on_decor_error,
    .reserved0 = nullptr,
    .reserved1 = nullptr,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .reserved6 = nullptr,
    .reserved7 = nullptr,
    .reserved8 = nullptr,
    .reserved9 = nullptr,
};

libdecor_frame_interface WaylandWindow::kFrame = {
    .configure = &WaylandWindow::on_configure,
    .close = &WaylandWindow::on_close,
    .commit = &WaylandWindow::on_commit,
    .dismiss_popup = [](libdecor_frame*, const char*, void*) {},
    .reserved0 = nullptr,
    .reserved1 = nullptr,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .reserved6 = nullptr,
    .reserved7 = nullptr,
    .reserved8 = nullptr,
    .reserved9 = nullptr,
};

const xdg_wm_base_listener WaylandWindow::kWmBase = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener WaylandWindow::kXdgSurface = {
    .configure = &WaylandWindow::on_surface_configure,
};

const xdg_toplevel_listener WaylandWindow::kToplevel = {
    .configure = &WaylandWindow::on_toplevel_configure,
    .close =
        [](void* data, xdg_toplevel*) {
          auto* self = static_cast<WaylandWindow*>(data);
          if (self->wait_) self->wait_->close_screen();
        },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const wp_fractional_scale_v1_listener WaylandWindow::kFraction = {
    .preferred_scale =
        [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
          auto* self = static_cast<WaylandWindow*>(data);
          if (static_cast<int>(scale) != self->scale120_) self->dirty_ = true;
          self->scale120_ = static_cast<int>(scale);
        },
};

void WaylandWindow::on_global(void* data, wl_registry* registry, std::uint32_t name,
                              const char* interface, std::uint32_t version) {
  auto* self = static_cast<WaylandWindow*>(data);
  const auto bind = [&](const wl_interface* iface, std::uint32_t most) {
    return wl_registry_bind(registry, name, iface, std::min(version, most));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    // 4 for damage in buffer pixels
    self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
    self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(self->seat_, &kSeat, self);
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    self->wm_base_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(self->wm_base_, &kWmBase, self);
  } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
    self->decorations_ =
        static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    self->fractions_ = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    self->outputs_.push_back(Output{output, 1, 0, 0});
    wl_output_add_listener(output, &kOutput, self);
  }
}

// Painted again only when the scale changes with the outputs it is on.
void WaylandWindow::on_enter(void* data, wl_surface*, wl_output* output) {
  auto* self = static_cast<WaylandWindow*>(data);
  const int before = self->surface_scale();
  self->entered_.push_back(output);
  if (self->surface_scale() != before) self->dirty_ = true;
}

void WaylandWindow::on_leave(void* data, wl_surface*, wl_output* output) {
  auto* self = static_cast<WaylandWindow*>(data);
  const int before = self->surface_scale();
  std::erase(self->entered_, output);
  if (self->surface_scale() != before) self->dirty_ = true;
}

void WaylandWindow::on_capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* self = static_cast<WaylandWindow*>(data);
  const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (keyboard && self->keyboard_ == nullptr) {
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &kKeyboard, self);
  } else if (!keyboard && self->keyboard_ != nullptr) {
    // release is version 3's; before it, the object is only forgotten
    if (wl_keyboard_get_version(self->keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(self->keyboard_);
    } else {
      wl_keyboard_destroy(self->keyboard_);
    }
    self->keyboard_ = nullptr;
  }
}

void WaylandWindow::on_keymap(void* data, wl_keyboard*, std::uint32_t format, int fd,
                              std::uint32_t size) {
  auto* self = static_cast<WaylandWindow*>(data);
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

void WaylandWindow::on_key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t,
                           std::uint32_t key, std::uint32_t state) {
  auto* self = static_cast<WaylandWindow*>(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || self->keys_ == nullptr || !self->wait_) return;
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

void WaylandWindow::on_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  auto* self = static_cast<WaylandWindow*>(data);
  if (self->keys_ != nullptr) {
    xkb_state_update_mask(self->keys_, depressed, latched, locked, 0, 0, group);
  }
}

void WaylandWindow::on_configure(libdecor_frame* frame, libdecor_configuration* configuration,
                                 void* data) {
  auto* self = static_cast<WaylandWindow*>(data);
  int width = 0, height = 0;
  if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height) ||
      width <= 0 || height <= 0) {
    // The size is ours to choose: the last one, or the frame's at the
    // scale the desktop has room for.
    width = self->width_ > 0 ? self->width_ : kScreenWidth * self->initial_scale();
    height = self->height_ > 0 ? self->height_ : kScreenHeight * self->initial_scale();
  }
  libdecor_state* state = libdecor_state_new(width, height);
  libdecor_frame_commit(frame, state, configuration);
  libdecor_state_free(state);
  self->configured(width, height);
  self->dirty_ = true;  // the configure is taken with the next commit
}

void WaylandWindow::configured(int width, int height) {
  if (width != width_ || height != height_ || !configured_) dirty_ = true;
  width_ = width;
  height_ = height;
  configured_ = true;
}

// The size comes first, then the surface's configure that makes it the
// window's (0 × 0: ours to choose).
void WaylandWindow::on_toplevel_configure(void* data, xdg_toplevel*, std::int32_t width,
                                          std::int32_t height, wl_array*) {
  auto* self = static_cast<WaylandWindow*>(data);
  self->asked_width_ = width;
  self->asked_height_ = height;
}

void WaylandWindow::on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* self = static_cast<WaylandWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  int width = self->asked_width_, height = self->asked_height_;
  if (width <= 0 || height <= 0) {
    width = self->width_ > 0 ? self->width_ : kScreenWidth * self->initial_scale();
    height = self->height_ > 0 ? self->height_ : kScreenHeight * self->initial_scale();
  }
  self->configured(width, height);
  // An acknowledged configure wants a commit, even of the same picture.
  self->dirty_ = true;
}

void WaylandWindow::on_close(libdecor_frame*, void* data) {
  auto* self = static_cast<WaylandWindow*>(data);
  if (self->wait_) self->wait_->close_screen();
}

// libdecor changed the decorations: they show with the surface's commit.
void WaylandWindow::on_commit(libdecor_frame*, void* data) {
  wl_surface_commit(static_cast<WaylandWindow*>(data)->surface_);
}

void WaylandWindow::on_decor_error(libdecor*, libdecor_error, const char* message) {
  if (g_decor_window != nullptr) g_decor_window->lose(message);
}

// The largest scale of the outputs the surface is on; before it is on
// any, the largest of all, so that the first frame is already sharp.
int WaylandWindow::surface_scale() const {
  int scale = 1;
  for (const Output& o : outputs_) {
    const bool on = entered_.empty() || std::ranges::find(entered_, o.output) != entered_.end();
    if (on) scale = std::max(scale, o.scale);
  }
  return scale;
}

// The window's size in the buffer's pixels: at a fractional scale, the
// size in units times the scale, half a pixel rounding up, as the protocol
// has it; else times the whole buffer scale.
int WaylandWindow::physical(int units) const {
  if (fractional()) return std::max(1, (units * scale120_ + 60) / 120);
  return units * surface_scale();
}

// 2 when the first output has room for the doubled frame (and a title
// bar), in the compositor's units.
int WaylandWindow::initial_scale() const {
  if (outputs_.empty() || outputs_.front().width <= 0) return 1;
  const Output& o = outputs_.front();
  constexpr int kTitleBar = 30;
  return o.width / o.scale >= 2 * kScreenWidth &&
                 o.height / o.scale >= 2 * kScreenHeight + kTitleBar
             ? 2
             : 1;
}

bool WaylandWindow::open(std::string& reason) {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    reason = std::string("cannot connect to the compositor: ") + std::strerror(errno);
    return false;
  }
  fd_ = wl_display_get_fd(display_);
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (xkb_ == nullptr) {
    reason = "cannot load libxkbcommon";
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistry, this);
  // The globals, then what the outputs and the seat say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    reason = "the compositor closed the connection";
    return false;
  }
  if (compositor_ == nullptr || shm_ == nullptr) {
    reason = compositor_ == nullptr ? "the compositor offers no wl_compositor of version 4"
                                    : "the compositor offers no shared-memory buffers (wl_shm)";
    return false;
  }
  surface_ = wl_compositor_create_surface(compositor_);
  wl_surface_add_listener(surface_, &kSurface, this);
  if (viewporter_ != nullptr && fractions_ != nullptr) {
    viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    fraction_ = wp_fractional_scale_manager_v1_get_fractional_scale(fractions_, surface_);
    wp_fractional_scale_v1_add_listener(fraction_, &kFraction, this);
  }
  if (!make_toplevel(reason)) return false;
  buffers_.emplace(shm_);
  if (wl_display_roundtrip(display_) < 0 || lost_) {
    reason = "the compositor closed the connection";
    return false;
  }
  return true;
}

bool WaylandWindow::make_toplevel(std::string& reason) {
  if (wm_base_ != nullptr && decorations_ != nullptr) {
    xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_base_, surface_);
    xdg_surface_add_listener(xdg_surface_, &kXdgSurface, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevel, this);
    xdg_toplevel_set_title(toplevel_, "Chart maker");
    xdg_toplevel_set_app_id(toplevel_, "chartmaker");
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations_, toplevel_);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    return true;
  }
  g_decor_window = this;
  decor_ = libdecor_new(display_, &kDecor);
  if (decor_ == nullptr) {
    reason = "cannot load libdecor";
    return false;
  }
  frame_ = libdecor_decorate(decor_, surface_, &kFrame, this);
  if (frame_ == nullptr) {
    reason = "libdecor cannot make a window";
    return false;
  }
  libdecor_frame_set_title(frame_, "Chart maker");
  libdecor_frame_set_app_id(frame_, "chartmaker");
  return true;
}

void WaylandWindow::lose(const char* what) {
  if (lost_) return;
  lost_ = true;
  if (what == nullptr) {
    std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
  } else {
    std::fprintf(stderr, "%s: lost the window: %s\n", program_invocation_short_name, what);
  }
}

// Reads what the compositor has sent, without blocking, and handles it
// all, so that the queue is empty when the wait sleeps on the descriptor;
// then sends what was asked meanwhile. False once the connection is lost.
bool WaylandWindow::dispatch() {
  if (lost_) return false;
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) {
      lose(nullptr);
      return false;
    }
  }
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) {
      lose(nullptr);
      return false;
    }
  } else {
    wl_display_cancel_read(display_);
  }
  if (wl_display_dispatch_pending(display_) < 0 ||
      (wl_display_flush(display_) < 0 && errno != EAGAIN)) {
    lose(nullptr);
    return false;
  }
  return !lost_;
}

// Into a buffer the compositor does not hold, at the scale of the output;
// when both are held, the frame waits for a release (busy() stays false,
// the release wakes the wait).
void WaylandWindow::paint() {
  if (picture_ == nullptr || !configured_ || lost_) return;
  scale_ = fractional() ? 1 : surface_scale();
  const int w = physical(width_), h = physical(height_);
  const ShmBuffers::Frame buffer = buffers_->acquire(w, h);
  if (buffer.buffer == nullptr) {
    if (buffers_->failed()) lose("cannot make a shared-memory buffer");
    return;
  }
  static const std::array<std::uint32_t, kColours> kXrgb =
      true_colours(0x00ff0000, 0x0000ff00, 0x000000ff);
  PixelTarget target;
  target.pixels = reinterpret_cast<std::uint8_t*>(buffer.pixels);
  target.width = w;
  target.height = h;
  target.pitch = static_cast<std::ptrdiff_t>(w) * 4;
  target.bytes_per_pixel = 4;
  target.colours = kXrgb;
  paint_frame(*picture_, target);
  if (fractional()) wp_viewport_set_destination(viewport_, width_, height_);
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, buffer.buffer, 0, 0);
  wl_surface_damage_buffer(surface_, 0, 0, w, h);
  wl_surface_commit(surface_);
  buffers_->attached(buffer.buffer);
  dirty_ = false;
}

// The window is mapped with the first frame, and the compositor's first
// configure waited for, kConfigureLimitMs at most, as map_x11 waits for an
// X window manager: keys typed meanwhile are kept, an ending signal cuts
// it short. A compositor that has not configured it by then still may:
// the wait paints it when it does.
void WaylandWindow::appear() {
  if (wait_) return;
  wait_.emplace(KeyWait::Terminal::kInput);
  if (frame_ != nullptr) {
    libdecor_frame_map(frame_);
  } else {
    wl_surface_commit(surface_);  // the first, bufferless: the compositor configures
  }
  struct Connection final : WaitSource {
    int display_fd;
    explicit Connection(int fd) : display_fd(fd) {}
    int fd() const override { return display_fd; }
    void pump(KeyWait&) override {}
    void refresh(bool) override {}
  } connection(fd_);
  TerminalInput& terminal = wait_->terminal();
  terminal.begin_wait();
  const long until = now_ms() + kConfigureLimitMs;
  while (dispatch() && !configured_ && !wait_->ending() && now_ms() < until) {
    wait_->block_until(connection, until);
    terminal.follow();
  }
  terminal.end_wait();
}

// What came meanwhile (a resize, a release) is read first, so that the
// frame is painted at the window's size into a buffer that is free.
void WaylandWindow::show(const Framebuffer& frame) {
  picture_ = &frame;
  dirty_ = true;
  appear();
  dispatch();
  paint();
  dispatch();
}

void WaylandWindow::pump(KeyWait& wait) {
  dispatch();
  // Resized again while painting: painted again at the next pump (busy),
  // after the wait has looked at the keys.
  if (dirty_) {
    paint();
    dispatch();
  }
  if (lost_) wait.lose_screen();
}

WaitResult WaylandWindow::wait_key(const Framebuffer& frame) {
  show(frame);
  return wait_->wait(*this);
}

// Under a hold, as the SDL window's close. Nothing here waits for the
// compositor: on a lost connection every request fails at once.
void WaylandWindow::close() {
  SignalHold hold;
  wait_.reset();
  buffers_.reset();
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  if (decor_ != nullptr) libdecor_unref(decor_);
  frame_ = nullptr;
  decor_ = nullptr;
  if (g_decor_window == this) g_decor_window = nullptr;
  if (fraction_ != nullptr) wp_fractional_scale_v1_destroy(fraction_);
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (fractions_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractions_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  fraction_ = nullptr;
  viewport_ = nullptr;
  fractions_ = nullptr;
  viewporter_ = nullptr;
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (xdg_surface_ != nullptr) xdg_surface_destroy(xdg_surface_);
  if (decorations_ != nullptr) zxdg_decoration_manager_v1_destroy(decorations_);
  if (wm_base_ != nullptr) xdg_wm_base_destroy(wm_base_);
  decoration_ = nullptr;
  toplevel_ = nullptr;
  xdg_surface_ = nullptr;
  decorations_ = nullptr;
  wm_base_ = nullptr;
  if (keys_ != nullptr) xkb_state_unref(keys_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  keys_ = nullptr;
  keymap_ = nullptr;
  xkb_ = nullptr;
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  for (const Output& o : outputs_) wl_output_destroy(o.output);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  keyboard_ = nullptr;
  surface_ = nullptr;
  outputs_.clear();
  seat_ = nullptr;
  shm_ = nullptr;
  compositor_ = nullptr;
  registry_ = nullptr;
  if (display_ != nullptr) {
    if (!lost_) wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
  }
}

}  // namespace

std::unique_ptr<Screen> open_wayland_window(std::string& reason) {
  auto window = std::make_unique<WaylandWindow>();
  if (!window->open(reason)) return nullptr;
  return window;
}

}  // namespace graphics
