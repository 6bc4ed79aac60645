#include "graphics/screens/window/wayland_window.h"

#include <poll.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fractional-scale-client-protocol.h"
#include "graphics/input/keywait.h"
#include "graphics/input/signals.h"
#include "graphics/say.h"
#include "graphics/screens/window/paint.h"
#include "graphics/screens/window/shm_buffers.h"
#include "graphics/screens/window/wayland_keyboard.h"
#include "graphics/screens/window/wayland_toplevel.h"
#include "viewporter-client-protocol.h"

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

class WaylandWindow final : public Screen, private WaitSource, private WaylandToplevel::Owner {
 public:
  WaylandWindow() = default;
  ~WaylandWindow() override { close(); }
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  bool open(std::string& reason);
  void show(const Framebuffer& frame) override;
  WaitResult wait_key(const Framebuffer& frame) override;
  void set_title(const std::string& title) override {
    if (toplevel_.has_value() && display_ != nullptr) {
      toplevel_->set_title(title);
      wl_display_flush(display_);
    }
  }

 private:
  // WaitSource: the compositor's connection.
  int fd() const override { return fd_; }
  bool busy() const override {
    return dirty_ && configured_ && !lost_ && picture_ != nullptr &&
           buffers_->can_acquire(physical(width_), physical(height_));
  }
  void pump(KeyWait& wait) override;
  void refresh(bool) override {}

  // WaylandToplevel::Owner
  void on_configure(int& width, int& height) override;
  void on_close() override {
    if (wait_) wait_->close_screen();
  }
  void on_lost(const char* what) override { lose(what); }

  void appear();
  void close();
  bool dispatch();
  void lose(const char* what);
  void paint();
  int surface_scale() const;
  bool fractional() const { return viewport_ != nullptr && scale120_ > 0; }
  int physical(int units) const;
  int initial_scale() const;
  void scale_may_change(const std::function<void()>& change);

  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::vector<Output> outputs_;
  std::vector<wl_output*> entered_;  // the outputs the surface is on
  wl_surface* surface_ = nullptr;
  std::optional<WaylandToplevel> toplevel_;
  std::optional<WaylandKeyboard> keyboard_;
  // A fractional scale, where the compositor offers one: the buffer is
  // then the window's size in physical pixels, and the viewport maps it
  // one to one onto the surface.
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractions_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fraction_ = nullptr;
  int scale120_ = 0;  // the preferred scale in 120ths, 0 before one is told
  std::optional<ShmBuffers> buffers_;
  int fd_ = -1;

  int width_ = 0, height_ = 0;  // the content's size in the compositor's units
  int scale_ = 1;               // the buffer's scale: physical pixels per unit
  bool configured_ = false;
  bool dirty_ = false;
  bool lost_ = false;
  const Framebuffer* picture_ = nullptr;  // what a repaint paints
  std::optional<Framebuffer> painted_;    // the frame last committed
  // From the first frame to close, as for the SDL window: a signal between
  // two waits ends the next one.
  std::optional<KeyWait> wait_;
};

// Painted again only when the scale changes with the outputs the surface
// is on, or with theirs.
void WaylandWindow::scale_may_change(const std::function<void()>& change) {
  const int before = surface_scale();
  change();
  if (surface_scale() != before) dirty_ = true;
}

const wl_output_listener kOutput = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, const char*, const char*, std::int32_t) {},
    .mode =
        [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
           std::int32_t height, std::int32_t) {
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          for (Output& o : *static_cast<std::vector<Output>*>(data)) {
            if (o.output == output) {
              o.width = width;
              o.height = height;
            }
          }
        },
    .done = [](void*, wl_output*) {},
    .scale =
        [](void* data, wl_output* output, std::int32_t factor) {
          for (Output& o : *static_cast<std::vector<Output>*>(data)) {
            if (o.output == output) o.scale = std::max(1, factor);
          }
        },
    .name = nullptr,  // version 4's, not bound
    .description = nullptr,
};

void WaylandWindow::on_global(void* data, wl_registry* registry, std::uint32_t name,
                              const char* interface, std::uint32_t version) {
  auto* self = static_cast<WaylandWindow*>(data);
  const auto bind = [&](const wl_interface* iface, std::uint32_t most) {
    return wl_registry_bind(registry, name, iface, std::min(version, most));
  };
  if (self->toplevel_->offer(registry, name, interface, version)) return;
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    // 4 for damage in buffer pixels
    self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->keyboard_->has_seat()) {
    self->keyboard_->use_seat(static_cast<wl_seat*>(bind(&wl_seat_interface, 5)));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    self->fractions_ = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    self->outputs_.push_back(Output{output, 1, 0, 0});
    // The list is not resized after the start's roundtrips: new outputs
    // come only from this handler, which runs before anything reads it.
    wl_output_add_listener(output, &kOutput, &self->outputs_);
  }
}

// The size the compositor asks for, else (0 × 0) the last one, or the
// frame's at the scale the desktop has room for.
void WaylandWindow::on_configure(int& width, int& height) {
  if (width <= 0 || height <= 0) {
    width = width_ > 0 ? width_ : kScreenWidth * initial_scale();
    height = height_ > 0 ? height_ : kScreenHeight * initial_scale();
  }
  width_ = width;
  height_ = height;
  configured_ = true;
  dirty_ = true;  // a configure is taken with a commit, even of the same picture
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
  static const wl_registry_listener kRegistry = {
      .global = &WaylandWindow::on_global,
      .global_remove = [](void*, wl_registry*, std::uint32_t) {},
  };
  static const wl_surface_listener kSurface = {
      .enter =
          [](void* data, wl_surface*, wl_output* output) {
            auto* self = static_cast<WaylandWindow*>(data);
            self->scale_may_change([&] { self->entered_.push_back(output); });
          },
      .leave =
          [](void* data, wl_surface*, wl_output* output) {
            auto* self = static_cast<WaylandWindow*>(data);
            self->scale_may_change([&] { std::erase(self->entered_, output); });
          },
  };
  static const wp_fractional_scale_v1_listener kFraction = {
      .preferred_scale =
          [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
            auto* self = static_cast<WaylandWindow*>(data);
            if (static_cast<int>(scale) != self->scale120_) self->dirty_ = true;
            self->scale120_ = static_cast<int>(scale);
          },
  };
  toplevel_.emplace();
  keyboard_.emplace();
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    reason = std::string("cannot connect to the compositor: ") + std::strerror(errno);
    return false;
  }
  fd_ = wl_display_get_fd(display_);
  if (!keyboard_->start()) {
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
  if (!toplevel_->make(display_, surface_, *this, reason)) return false;
  buffers_.emplace(shm_);
  if (wl_display_roundtrip(display_) < 0 || lost_) {
    reason = "the compositor closed the connection";
    return false;
  }
  return true;
}

void WaylandWindow::lose(const char* what) {
  if (lost_) return;
  lost_ = true;
  if (what == nullptr) {
    say("lost the connection to the display");
  } else {
    say(std::string("lost the window: ") + what);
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
  // At a whole scale only the frame's own pixels are written: around it a
  // buffer is black already, a new one being zeros (XRGB's black) and one
  // used again being of this size, so that the frame lands where it did.
  // That is 40 % of a 1920 x 1080 window's pixels not written.
  if (const Placement at = place_frame(picture_->width(), picture_->height(), w, h); at.scale > 0) {
    target.pixels += static_cast<std::ptrdiff_t>(at.y) * target.pitch + std::ptrdiff_t{at.x} * 4;
    target.width = at.width;
    target.height = at.height;
  }
  paint_frame(*picture_, target);
  if (fractional()) wp_viewport_set_destination(viewport_, width_, height_);
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, buffer.buffer, 0, 0);
  wl_surface_damage_buffer(surface_, 0, 0, w, h);
  wl_surface_commit(surface_);
  buffers_->attached(buffer.buffer);
  painted_ = *picture_;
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
  keyboard_->deliver_to(&*wait_);
  toplevel_->map();
  DescriptorSource connection(fd_);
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
// The same picture again (a wait after the show that drew it) is not
// painted again: that would take a second buffer for nothing, and one
// fewer free for the size the compositor may ask for next.
void WaylandWindow::show(const Framebuffer& frame) {
  picture_ = &frame;
  if (!painted_ || frame != *painted_) dirty_ = true;
  appear();
  dispatch();
  if (dirty_) paint();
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
  if (keyboard_) keyboard_->deliver_to(nullptr);
  wait_.reset();
  buffers_.reset();
  toplevel_.reset();
  keyboard_.reset();
  if (fraction_ != nullptr) wp_fractional_scale_v1_destroy(fraction_);
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (fractions_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractions_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  fraction_ = nullptr;
  viewport_ = nullptr;
  fractions_ = nullptr;
  viewporter_ = nullptr;
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  for (const Output& o : outputs_) wl_output_destroy(o.output);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  surface_ = nullptr;
  outputs_.clear();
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
