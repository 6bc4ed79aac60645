// SDL's video for the window on X11 (and the other drivers SDL_VIDEODRIVER
// may name): which display to try, in which order, whether it answers
// before SDL is loaded, and SDL started on it. Native Wayland is one of
// the routes too; its window is our own (wayland_window.h).
#pragma once

#include <string>
#include <vector>

namespace graphics {

// A video driver to try: the variable that names its display (none for
// drivers that need no display named), and what chose the driver.
struct Route {
  std::string driver;
  const char* variable = nullptr;
  std::string chosen_by;  // "SDL_VIDEODRIVER=..." or empty: the environment
};

// The environment variable's value, "" when unset.
std::string env(const char* name);

// Appends one more reason to a refusal ("; " between).
void add_reason(std::string& reason, const std::string& more);

// SDL_VIDEODRIVER, when set, decides (SDL's list, in its order);
// otherwise the displays the environment names, X11 first as SDL does,
// so that with both DISPLAY and WAYLAND_DISPLAY set the window is an X11
// one, and no driver that shows nothing is fallen back to. A driver whose
// variable is unset is a refusal that says so.
std::vector<Route> routes(std::string& reason);

// Whether the route's display is there and answers, asked before SDL is
// loaded; a form the probe cannot check is left for SDL to try. An X
// server's answering connection is left open in `held` (see probe_x11).
bool display_answers(const Route& route, std::string& why, int& held);

// Starts SDL's video on one route; stop_video undoes exactly that. A
// refusal names the variable that led nowhere. probe_fd, the probe's
// connection, is closed once SDL has its own.
bool start_video(const Route& route, int probe_fd, std::string& reason);
void stop_video();

// Whether SDL's current video driver is this one.
bool on_driver(const char* driver);

// SDL knows the usual pixel formats; one it does not (depth 8 or 30) may
// still be one its renderer or an X image can paint, which the server
// tells. Run with the video started, before a window is made.
bool screen_servable(std::string& reason);

// 2 when the desktop has room for the doubled frame (and a title bar).
int initial_scale(int width, int height);

}  // namespace graphics
