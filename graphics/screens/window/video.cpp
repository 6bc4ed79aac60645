#include "graphics/screens/window/video.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "graphics/screens/window/display_probe.h"
#include "graphics/screens/window/ximage.h"

namespace graphics {
namespace {

// SDL's own handlers would turn SIGINT into an SDL_QUIT event, which we
// could not tell from the close button; the signal pipe handles them.
void set_hints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Drivers that open no window a user could see.
bool invisible_driver(const char* name) {
  if (name == nullptr) return true;
  for (const char* hidden : {"dummy", "offscreen", "evdev"}) {
    if (std::strcmp(name, hidden) == 0) return true;
  }
  return false;
}

const char* display_variable(const std::string& driver) {
  if (driver == "x11") return "DISPLAY";
  if (driver == "wayland") return "WAYLAND_DISPLAY";
  return nullptr;
}

}  // namespace

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

void add_reason(std::string& reason, const std::string& more) {
  reason += (reason.empty() ? "" : "; ") + more;
}

std::vector<Route> routes(std::string& reason) {
  std::vector<Route> out;
  if (const std::string forced = env("SDL_VIDEODRIVER"); !forced.empty()) {
    for (std::size_t at = 0; at <= forced.size();) {
      std::size_t comma = forced.find(',', at);
      if (comma == std::string::npos) comma = forced.size();
      const std::string name = forced.substr(at, comma - at);
      at = comma + 1;
      if (name.empty()) continue;
      const char* variable = display_variable(name);
      if (variable != nullptr && env(variable).empty()) {
        std::string why = "SDL_VIDEODRIVER=" + forced;
        why += " asks for " + name + ", but ";
        why += variable;
        add_reason(reason, why + " is not set");
        continue;
      }
      out.push_back({name, variable, "SDL_VIDEODRIVER=" + forced});
    }
    return out;
  }
  if (!env("DISPLAY").empty()) out.push_back({"x11", "DISPLAY", ""});
  if (!env("WAYLAND_DISPLAY").empty()) out.push_back({"wayland", "WAYLAND_DISPLAY", ""});
  if (out.empty()) reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  return out;
}

bool display_answers(const Route& route, std::string& why, int& held) {
  if (route.variable == nullptr) return true;
  const std::string value = env(route.variable);
  DisplayProbe probe = DisplayProbe::kUnknown;
  if (route.driver == "x11") {
    probe = probe_x11(value, kDisplayAnswerLimit, why, &held);
  } else if (env("WAYLAND_SOCKET").empty()) {  // else a connection handed to us
    probe = probe_wayland(value, kDisplayAnswerLimit, why);
  }
  return probe == DisplayProbe::kAnswered || probe == DisplayProbe::kUnknown;
}

void stop_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool start_video(const Route& route, int probe_fd, std::string& reason) {
  set_hints();
  // Above SDL_VIDEODRIVER itself, which would otherwise win over a hint.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, route.driver.c_str(), SDL_HINT_OVERRIDE);
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  // SDL's connection is made: the probe's may go without a reset between.
  if (probe_fd >= 0) ::close(probe_fd);
  if (started == 0) {
    const char* name = SDL_GetCurrentVideoDriver();
    if (!invisible_driver(name)) return true;
    add_reason(reason, std::string("no display: SDL video driver \"") + (name ? name : "?") +
                           "\" shows no window");
    stop_video();
    return false;
  }
  std::string what =
      route.variable != nullptr
          ? std::string("cannot open the display ") + route.variable + "=" + env(route.variable)
          : "SDL video driver \"" + route.driver + "\" does not start";
  if (!route.chosen_by.empty()) what += " (" + route.chosen_by + ")";
  add_reason(reason, what + ": " + SDL_GetError());
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return false;
}

bool on_driver(const char* driver) {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr && std::strcmp(name, driver) == 0;
}

bool screen_servable(std::string& reason) {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) != 0 ||
      !on_driver("x11")) {
    return true;
  }
  unsigned long visual = 0;
  if (!x_screen_servable(reason, visual)) return false;
  if (visual != 0) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
  return true;
}

int initial_scale(int width, int height) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  constexpr int kTitleBar = 30;
  return usable.w >= 2 * width && usable.h >= 2 * height + kTitleBar ? 2 : 1;
}

}  // namespace graphics
