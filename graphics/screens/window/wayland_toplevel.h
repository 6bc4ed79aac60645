// The Wayland window's toplevel, the role that makes its surface a window
// of the desktop. Where the compositor draws decorations (xdg-decoration,
// as sway does) it is a plain xdg-shell toplevel that asks for them;
// where it leaves them to the client (GNOME's mutter), libdecor makes the
// toplevel and draws the title bar and its buttons. libdecor's drawing
// plugin loads cairo, pango and some 40 more libraries, so only there.
#pragma once

#include <cstdint>
#include <string>

struct libdecor;
struct wl_array;
struct libdecor_frame;
struct libdecor_configuration;
struct wl_display;
struct wl_registry;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;

namespace graphics {

class WaylandToplevel {
 public:
  // What the toplevel tells the window.
  class Owner {
   public:
    // The compositor's size for the window, 0 × 0 where it leaves it to
    // the window; the size taken is given back in width and height. The
    // configure is taken with the surface's next commit.
    virtual void on_configure(int& width, int& height) = 0;
    // The user's close (the compositor's close, or libdecor's button).
    virtual void on_close() = 0;
    // A failure that leaves no window (libdecor's errors).
    virtual void on_lost(const char* what) = 0;

   protected:
    ~Owner() = default;
  };

  WaylandToplevel() = default;
  ~WaylandToplevel();
  WaylandToplevel(const WaylandToplevel&) = delete;
  WaylandToplevel& operator=(const WaylandToplevel&) = delete;

  // Binds a global the toplevel uses; false when it is none of them.
  bool offer(wl_registry* registry, std::uint32_t name, const char* interface,
             std::uint32_t version);
  // The toplevel of the surface, titled, not yet shown; false, and reason
  // says why, when it cannot be made.
  bool make(wl_display* display, wl_surface* surface, Owner& owner, std::string& reason);
  // Shown: the first commit, which the compositor answers with a configure.
  void map();
  // The window's title (UTF-8), taken with the surface's next commit.
  void set_title(const std::string& title);

 private:
  static void on_toplevel_configure(void* data, xdg_toplevel*, std::int32_t width,
                                    std::int32_t height, wl_array*);
  static void on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial);
  static void on_frame_configure(libdecor_frame* frame, libdecor_configuration* configuration,
                                 void* data);

  Owner* owner_ = nullptr;
  wl_surface* surface_ = nullptr;
  xdg_wm_base* wm_base_ = nullptr;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  int asked_width_ = 0, asked_height_ = 0;  // the last toplevel configure's
  libdecor* decor_ = nullptr;
  libdecor_frame* frame_ = nullptr;
};

}  // namespace graphics
