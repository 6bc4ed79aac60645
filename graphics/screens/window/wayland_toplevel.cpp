#include "graphics/screens/window/wayland_toplevel.h"

#include <libdecor.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <cstring>

#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace graphics {
namespace {

constexpr const char* kTitle = "Chart maker";
constexpr const char* kAppId = "chartmaker";

// The toplevel libdecor's errors are for: its error callback has no data
// of its own.
WaylandToplevel::Owner* g_decor_owner = nullptr;

libdecor_interface kDecor = {
    .error =
        [](libdecor*, libdecor_error, const char* message) {
          if (g_decor_owner != nullptr) g_decor_owner->on_lost(message);
        },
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

const xdg_wm_base_listener kWmBase = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

}  // namespace

WaylandToplevel::~WaylandToplevel() {
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  if (decor_ != nullptr) libdecor_unref(decor_);
  if (g_decor_owner == owner_) g_decor_owner = nullptr;
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (xdg_surface_ != nullptr) xdg_surface_destroy(xdg_surface_);
  if (decorations_ != nullptr) zxdg_decoration_manager_v1_destroy(decorations_);
  if (wm_base_ != nullptr) xdg_wm_base_destroy(wm_base_);
}

bool WaylandToplevel::offer(wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version) {
  if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && wm_base_ == nullptr) {
    wm_base_ = static_cast<xdg_wm_base*>(
        wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, 1U)));
    xdg_wm_base_add_listener(wm_base_, &kWmBase, this);
    return true;
  }
  if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0 &&
      decorations_ == nullptr) {
    decorations_ = static_cast<zxdg_decoration_manager_v1*>(wl_registry_bind(
        registry, name, &zxdg_decoration_manager_v1_interface, std::min(version, 1U)));
    return true;
  }
  return false;
}

bool WaylandToplevel::make(wl_display* display, wl_surface* surface, Owner& owner,
                           std::string& reason) {
  static const xdg_surface_listener kXdgSurface = {
      .configure = &WaylandToplevel::on_surface_configure,
  };
  static const xdg_toplevel_listener kToplevel = {
      .configure = &WaylandToplevel::on_toplevel_configure,
      .close = [](void* data,
                  xdg_toplevel*) { static_cast<WaylandToplevel*>(data)->owner_->on_close(); },
      .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
      .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
  };
  static libdecor_frame_interface kFrame = {
      .configure = &WaylandToplevel::on_frame_configure,
      .close = [](libdecor_frame*,
                  void* data) { static_cast<WaylandToplevel*>(data)->owner_->on_close(); },
      // The decorations changed: they show with the surface's commit.
      .commit =
          [](libdecor_frame*, void* data) {
            wl_surface_commit(static_cast<WaylandToplevel*>(data)->surface_);
          },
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
  owner_ = &owner;
  surface_ = surface;
  if (wm_base_ != nullptr && decorations_ != nullptr) {
    xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_base_, surface_);
    xdg_surface_add_listener(xdg_surface_, &kXdgSurface, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevel, this);
    xdg_toplevel_set_title(toplevel_, kTitle);
    xdg_toplevel_set_app_id(toplevel_, kAppId);
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations_, toplevel_);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    return true;
  }
  g_decor_owner = owner_;
  decor_ = libdecor_new(display, &kDecor);
  if (decor_ == nullptr) {
    reason = "cannot load libdecor";
    return false;
  }
  frame_ = libdecor_decorate(decor_, surface_, &kFrame, this);
  if (frame_ == nullptr) {
    reason = "libdecor cannot make a window";
    return false;
  }
  libdecor_frame_set_title(frame_, kTitle);
  libdecor_frame_set_app_id(frame_, kAppId);
  return true;
}

void WaylandToplevel::set_title(const std::string& title) {
  if (toplevel_ != nullptr) xdg_toplevel_set_title(toplevel_, title.c_str());
  if (frame_ != nullptr) libdecor_frame_set_title(frame_, title.c_str());
}

void WaylandToplevel::map() {
  if (frame_ != nullptr) {
    libdecor_frame_map(frame_);
  } else {
    wl_surface_commit(surface_);  // the first, bufferless
  }
}

// The size comes first, then the surface's configure that makes it the
// window's.
void WaylandToplevel::on_toplevel_configure(void* data, xdg_toplevel*, std::int32_t width,
                                            std::int32_t height, wl_array*) {
  auto* self = static_cast<WaylandToplevel*>(data);
  self->asked_width_ = width;
  self->asked_height_ = height;
}

void WaylandToplevel::on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* self = static_cast<WaylandToplevel*>(data);
  xdg_surface_ack_configure(surface, serial);
  int width = self->asked_width_, height = self->asked_height_;
  self->owner_->on_configure(width, height);
}

void WaylandToplevel::on_frame_configure(libdecor_frame* frame,
                                         libdecor_configuration* configuration, void* data) {
  auto* self = static_cast<WaylandToplevel*>(data);
  int width = 0, height = 0;
  if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
    width = height = 0;
  }
  self->owner_->on_configure(width, height);
  libdecor_state* state = libdecor_state_new(width, height);
  libdecor_frame_commit(frame, state, configuration);
  libdecor_state_free(state);
}

}  // namespace graphics
