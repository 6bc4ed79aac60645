// The desktop window, on whichever display the environment names: SDL2's
// on X11 (sdl_window.cpp), our own on native Wayland (wayland_window.cpp),
// where any window SDL 2.26 makes loads GL. Both place the frame with
// paint_frame (a whole-number scale, or shrunk to fit a small window),
// centred on black; both open hidden, before the dialogue, so that a
// display that cannot serve is known before anything is asked, and appear
// with the first frame.
#include <unistd.h>

#include <memory>
#include <string>

#include "graphics/screens/screens.h"
#include "graphics/screens/window/sdl_window.h"
#include "graphics/screens/window/video.h"
#include "graphics/screens/window/wayland_window.h"

#if defined(__SANITIZE_ADDRESS__)
// libdbus keeps buffers that SDL's video start-up allocates through it
// until exit; SDL leaves dbus_shutdown to the application on purpose, and
// calling it could break other users of D-Bus in the process. Fontconfig,
// which libdecor's drawing plugin uses through pango for the title, keeps
// its caches until FcFini, which only a program's last user of fontconfig
// may call (we are not its user, pango is).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace graphics {

// Each route in turn, until one has a display that answers: native
// Wayland is our own window (wayland_window.h), X11 and the rest SDL's.
// Once SDL or the compositor has taken the connection, its answer is the
// last.
std::unique_ptr<Screen> open_window(std::string& reason) {
  reason.clear();
  for (const Route& route : routes(reason)) {
    std::string why;
    int probe_fd = -1;
    if (!display_answers(route, why, probe_fd)) {
      add_reason(reason, why);
      continue;
    }
    if (route.driver == "wayland") {
      if (probe_fd >= 0) ::close(probe_fd);
      std::unique_ptr<Screen> window = open_wayland_window(why);
      if (window != nullptr) {
        reason.clear();
        return window;
      }
      add_reason(reason,
                 "cannot open a window on WAYLAND_DISPLAY=" + env("WAYLAND_DISPLAY") + ": " + why);
      return nullptr;
    }
    bool started = false;
    if (std::unique_ptr<Screen> window = open_sdl_window(route, probe_fd, reason, started)) {
      return window;
    }
    if (started) return nullptr;
  }
  return nullptr;
}

}  // namespace graphics
