// The desktop window: the framebuffer placed by paint_frame (a whole-number
// scale, or shrunk to fit a small window), centred on black. It goes
// through the window surface rather than an accelerated renderer: for one
// still picture the renderer costs twice the time and far more memory.
// Where SDL has no surface format for the screen (10-bit channels at depth
// 30, 8-bit PseudoColor) its renderer takes over with a streaming texture,
// and where it has no renderer either, a plain X image (ximage.h).
//
// The window opens hidden, before the dialogue, so that a display that
// cannot serve is known before anything is asked; it appears with the
// first frame. On X11 the program maps it itself and waits for the map a
// few seconds at most (map_x11): SDL would wait for ever, and a window
// manager that never serves the request (hung, or one that dropped it
// while starting) would hang the program. On X11 and native Wayland
// alike, any size the desktop gives it shows the whole chart; on a scaled
// Wayland output the chart is drawn in the output's physical pixels (a
// high-DPI drawable), not in a buffer the compositor enlarges.
//
// A key wait is the one wait of keywait.h, given the display connection's
// descriptor (X11's, or Wayland's) and a pump that drains SDL's events into
// it (keys, the close, the display lost). The compositor's close, like a
// window manager's, is the user's, and so is another X client's destroying
// the window. Closing the window ends the wait with kClosed: the
// program then goes on to its usual end (and exit status) with no screen.
// Ctrl+C (in the window or on the terminal), SIGTERM, SIGHUP and SIGQUIT
// end it too; getch then closes the window and the process dies of the
// signal (Ctrl+C in the window of a SIGINT sent where the terminal would
// send it). Ctrl+Z on the terminal stops the program with the terminal
// restored; once in the foreground again, the wait takes the terminal
// again (see TerminalInput).
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name
#include <link.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/input/keys.h"
#include "graphics/input/keywait.h"
#include "graphics/input/signals.h"
#include "graphics/screens/screens.h"
#include "graphics/screens/window/display_probe.h"
#include "graphics/screens/window/output.h"
#include "graphics/screens/window/paint.h"
#include "graphics/screens/window/ximage.h"

#if defined(__SANITIZE_ADDRESS__)
// libdbus keeps buffers that SDL's video start-up allocates through it
// until exit; SDL leaves dbus_shutdown to the application on purpose, and
// calling it could break other users of D-Bus in the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {
// The OpenGL driver that SDL's renderer loads keeps memory in its globals
// and is unloaded at the renderer's end, which leaves that memory unnamed
// and unreachable for the leak check at exit. Kept loaded, it stays
// reachable, as it is in a run without the check.
void keep_libraries_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
}  // namespace
#define KEEP_LIBRARIES_LOADED() keep_libraries_loaded()
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#else
#define KEEP_LIBRARIES_LOADED() static_assert(true)
#endif

namespace graphics {
namespace {

// Set when the display has gone away. Xlib then marks the connection dead
// and returns from every call at once (libwayland likewise); the wait ends
// with kLost, and the window is not torn down (that would wait for
// replies that cannot come).
bool g_display_lost = false;

void display_lost() {
  if (g_display_lost) return;
  g_display_lost = true;
  std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
}

// An output whose window cannot be reached any more, never torn down;
// volatile, so that the store is not left out as never read.
WindowOutput* volatile g_abandoned_output = nullptr;

int on_display_lost(Display*) {
  display_lost();
  return 0;
}

// Xlib's default here is exit(); returning lets getch end the program.
void on_display_lost_exit(Display*, void*) {}

// The X window, once another client has destroyed it (xdotool windowclose,
// a session tool tidying up): the user's close, like the close button.
// SDL's requests on it then fail (BadWindow, BadDrawable, and errors on
// what SDL made for it, with any resource id), and Xlib's default handler
// would end the program with status 1 and a protocol dump, or SDL's
// teardown wait for its unmap for ever. So an error is kept and judged once
// SDL's call is over (settle_x11): if our window is gone, it was the close;
// if not, it goes to the handler that was there before (SDL's, which ends
// in Xlib's), as it always did.
bool g_window_gone = false;
std::optional<XErrorEvent> g_x_error;
XErrorHandler g_next_error_handler = nullptr;

int on_x_error(Display*, XErrorEvent* error) {
  if (!g_x_error) g_x_error = *error;
  return 0;
}

// How long the window manager may take to map the window. One maps a new
// window within milliseconds, even on a loaded machine or while it is
// still starting; one that has not done so in 3 s has dropped the request
// or is hung, and a user facing a program that shows nothing would wait
// no longer.
constexpr long kMapLimitMs = 3000;

struct MapSeen {
  unsigned long window;
  bool mapped;
};

// XCheckIfEvent's predicate: notes the window's MapNotify and takes no
// event from the queue, so that SDL still handles every one.
Bool note_map(Display*, XEvent* event, XPointer arg) {
  auto* seen = reinterpret_cast<MapSeen*>(arg);
  if (event->type == MapNotify && event->xmap.window == seen->window) seen->mapped = true;
  return False;
}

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

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

void add_reason(std::string& reason, const std::string& more) {
  reason += (reason.empty() ? "" : "; ") + more;
}

// A video driver to try: the variable that names its display (none for
// drivers that need no display named), and what chose the driver.
struct Route {
  std::string driver;
  const char* variable = nullptr;
  std::string chosen_by;  // "SDL_VIDEODRIVER=..." or empty: the environment
};

const char* display_variable(const std::string& driver) {
  if (driver == "x11") return "DISPLAY";
  if (driver == "wayland") return "WAYLAND_DISPLAY";
  return nullptr;
}

// SDL_VIDEODRIVER, when set, decides (SDL's list, in its order);
// otherwise the displays the environment names, X11 first as SDL does,
// so that with both DISPLAY and WAYLAND_DISPLAY set the window is an X11
// one, and no driver that shows nothing is fallen back to. A driver whose
// variable is unset is a refusal that says so.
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

// Whether the route's display is there and answers, asked before SDL is
// loaded; a form the probe cannot check is left for SDL to try. An X
// server's answering connection is left open in `held` (see probe_x11).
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

// Starts SDL's video for one window; stop_video undoes exactly that. A
// refusal names the variable that led nowhere, for each route tried.
bool start_video(std::string& reason) {
  reason.clear();
  for (const Route& route : routes(reason)) {
    std::string why;
    int probe_fd = -1;
    if (!display_answers(route, why, probe_fd)) {
      add_reason(reason, why);
      continue;
    }
    set_hints();
    // Above SDL_VIDEODRIVER itself, which would otherwise win over a hint.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, route.driver.c_str(), SDL_HINT_OVERRIDE);
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL's connection is made: the probe's may go without a reset between.
    if (probe_fd >= 0) ::close(probe_fd);
    if (started == 0) {
      const char* name = SDL_GetCurrentVideoDriver();
      if (!invisible_driver(name)) {
        reason.clear();
        return true;
      }
      add_reason(reason, std::string("no display: SDL video driver \"") + (name ? name : "?") +
                             "\" shows no window");
      stop_video();
      continue;
    }
    std::string what =
        route.variable != nullptr
            ? std::string("cannot open the display ") + route.variable + "=" + env(route.variable)
            : "SDL video driver \"" + route.driver + "\" does not start";
    if (!route.chosen_by.empty()) what += " (" + route.chosen_by + ")";
    add_reason(reason, what + ": " + SDL_GetError());
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  return false;
}

bool on_driver(const char* driver) {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr && std::strcmp(name, driver) == 0;
}

// SDL knows the usual pixel formats; one it does not (depth 8 or 30) may
// still be one its renderer or an X image can paint, which the server
// tells. Run with the video started, before a window is made.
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

// 2 when the desktop has room for the doubled frame (and a title bar).
int initial_scale(int width, int height) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  constexpr int kTitleBar = 30;
  return usable.w >= 2 * width && usable.h >= 2 * height + kTitleBar ? 2 : 1;
}

// SDL's window surface, in the screen's own pixel format (SDL makes a new
// one, the window's size, after a resize).
class SurfaceOutput final : public WindowOutput {
 public:
  explicit SurfaceOutput(SDL_Window* window) : window_(window) {}

  void paint(const Framebuffer& frame, int, int) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const SDL_PixelFormat* format = surface->format;
    PixelTarget target;
    target.pixels = static_cast<std::uint8_t*>(surface->pixels);
    target.width = surface->w;
    target.height = surface->h;
    target.pitch = surface->pitch;
    target.bytes_per_pixel = format->BytesPerPixel;
    target.colours = true_colours(format->Rmask, format->Gmask, format->Bmask, format->Amask);
    paint_frame(frame, target);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
  }

 private:
  SDL_Window* window_;
};

// A renderer's streaming texture the size of its drawable in pixels, so
// that the renderer copies it one to one and every pixel is paint_frame's.
class TextureOutput final : public WindowOutput {
 public:
  explicit TextureOutput(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureOutput() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }
  TextureOutput(const TextureOutput&) = delete;
  TextureOutput& operator=(const TextureOutput&) = delete;

  void paint(const Framebuffer& frame, int, int) override {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
    if (texture_ != nullptr && (width_ != w || height_ != h)) {
      SDL_DestroyTexture(texture_);
      texture_ = nullptr;
    }
    if (texture_ == nullptr && w > 0 && h > 0) {
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      width_ = w;
      height_ = h;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ != nullptr && SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      PixelTarget target;
      // The locked pixels are the texture's, of the size it was made at.
      target.pixels = static_cast<std::uint8_t*>(pixels);
      target.width = width_;
      target.height = height_;
      target.pitch = pitch;
      target.bytes_per_pixel = 4;
      target.colours = true_colours(0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
      paint_frame(frame, target);
      SDL_UnlockTexture(texture_);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
};

class Window final : public Screen, private WaitSource {
 public:
  Window() = default;
  ~Window() override { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool open(std::string& reason);
  void show(const Framebuffer& frame) override;
  WaitResult wait_key(const Framebuffer& frame) override;

 private:
  // WaitSource: the display connection (X11's or Wayland's); a look ten
  // times a second only where a backend offers no descriptor.
  int fd() const override { return display_fd_; }
  int look_ms() const override { return 100; }
  bool busy() const override { return dirty_ && !g_display_lost; }
  void pump(KeyWait& wait) override;
  void refresh(bool) override {}

  enum class Mapping { kMapped, kUnmapped, kCut };
  Mapping map_x11();
  void appear();
  void close();
  bool find_x11();
  void find_display();
  std::unique_ptr<WindowOutput> open_output(std::string& reason);
  void paint(const Framebuffer& frame);
  void drain_events();
  bool settle_x11();
  void settle_wayland();
  void handle(const SDL_Event& event);

  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowOutput> output_;
  void* x11_display_ = nullptr;
  unsigned long x11_window_ = 0;
  wl_display* wayland_ = nullptr;
  int display_fd_ = -1;
  bool dirty_ = false;
  bool drop_text_ = false;              // the last event was a key press that gave codes
  const Framebuffer* frame_ = nullptr;  // what a repaint paints
  // From the first frame to close, so that a signal arriving between two
  // waits (while the program draws) is not lost: it ends the wait at the
  // next call. Not before: the dialogue keeps the terminal's own ways
  // (Ctrl+C ends it, and what is typed ahead is kept for it).
  std::optional<KeyWait> wait_;
};

bool Window::open(std::string& reason) {
  if (!start_video(reason)) return false;
  if (!screen_servable(reason)) {
    stop_video();
    return false;
  }
  const int scale = initial_scale(kScreenWidth, kScreenHeight);
  window_ = SDL_CreateWindow("Chart maker", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, kScreenHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    reason = std::string("cannot open a window: ") + SDL_GetError();
    stop_video();
    return false;
  }
  output_ = open_output(reason);
  if (output_ == nullptr) {
    reason = "cannot draw into the window: " + reason;
    close();
    return false;
  }
  // On X11 a window manager may keep the window at least the frame's size.
  // Not on Wayland: SDL's backend there makes the surface that large
  // whatever the tile, and the compositor would crop it. After the output
  // is chosen: trying a renderer makes SDL replace the X window, and the
  // replacement would not carry the hint. Before the window is shown,
  // since SDL sets the hint with a resize to the first size, which would
  // undo a size given to the window once it is on the screen.
  if (on_driver("x11")) SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  find_display();
  return true;
}

// SDL_ShowWindow maps the X window and then waits for its MapNotify with
// no limit, unless it finds the window mapped already. So the map is made
// here and waited for at most kMapLimitMs, on the display's connection,
// the signal pipe and the terminal: an ending signal (or Ctrl+C read as a
// key) cuts the wait at once and ends the program at the next wait, and
// keys typed meanwhile are kept for it. No event is taken from Xlib's
// queue: SDL reads them all as usual.
Window::Mapping Window::map_x11() {
  Display* dpy = static_cast<Display*>(x11_display_);
  XWindowAttributes attr;
  if (XGetWindowAttributes(dpy, x11_window_, &attr) != 0 && attr.map_state != IsUnmapped) {
    return Mapping::kMapped;
  }
  XMapRaised(dpy, x11_window_);
  // The display's descriptor alone: the window's own pump would hand the
  // events to SDL.
  struct Connection final : WaitSource {
    int display_fd;
    explicit Connection(int fd) : display_fd(fd) {}
    int fd() const override { return display_fd; }
    void pump(KeyWait&) override {}
    void refresh(bool) override {}
  } connection(display_fd_);
  TerminalInput& terminal = wait_->terminal();
  terminal.begin_wait();
  const long until = now_ms() + kMapLimitMs;
  Mapping result = Mapping::kUnmapped;
  for (;;) {
    // Flushes the map request, reads what has come, and looks at it all.
    MapSeen seen{x11_window_, false};
    XEvent event;
    XCheckIfEvent(dpy, &event, note_map, reinterpret_cast<XPointer>(&seen));
    if (seen.mapped) {
      result = Mapping::kMapped;
      break;
    }
    if (g_display_lost || wait_->ending()) {
      result = Mapping::kCut;
      break;
    }
    if (now_ms() >= until) break;
    wait_->block_until(connection, until);
    terminal.follow();
  }
  terminal.end_wait();
  return result;
}

// The window appears with the first frame, and the wait takes the
// terminal and the signals from then on. A window the window manager does
// not map in time is still drawn into, and the charts go on: the keys
// typed on the terminal turn them, the PNGs are saved, and should the
// window be mapped later, SDL hears of it and it shows the chart. SDL is
// not asked to show or raise it then: it would wait for the map again.
void Window::appear() {
  if (wait_) return;
  wait_.emplace(KeyWait::Terminal::kInput);
  if (x11_display_ != nullptr) {
    switch (map_x11()) {
      case Mapping::kMapped:
        break;
      case Mapping::kUnmapped:
        std::fprintf(stderr,
                     "%s: the window manager has not shown the window within %ld s; the charts go "
                     "on without it%s\n",
                     program_invocation_short_name, kMapLimitMs / 1000,
                     wait_->terminal().ended() ? "" : " (keys typed here still count)");
        SDL_StartTextInput();
        return;
      case Mapping::kCut:
        return;
    }
  }
  SDL_ShowWindow(window_);
  SDL_StartTextInput();
  SDL_RaiseWindow(window_);
}

// Under a hold, so that a signal in the middle finds neither the terminal
// changed nor our handlers gone: it acts at the end, as if never caught.
void Window::close() {
  SignalHold hold;
  wait_.reset();  // the terminal restored, the signal table put away
  // A teardown would talk to a lost display, or, for a window another
  // client destroyed, wait for ever for its unmap (SDL hides a window it
  // thinks shown before destroying it). SDL's state stays in its globals
  // until the program ends, soon after, and the output in one of ours, so
  // that the leak check finds it still held.
  const bool unreachable = g_display_lost || g_window_gone;
  if (unreachable) {
    if (output_ != nullptr) g_abandoned_output = output_.release();
  } else {
    output_.reset();
  }
  if (window_ != nullptr && !unreachable) {
    SDL_DestroyWindow(window_);
    stop_video();
  }
  window_ = nullptr;
}

// The X display and window under SDL's window. Asked after the renderer
// was tried: an OpenGL renderer makes SDL replace the X window.
bool Window::find_x11() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  x11_display_ = info.info.x11.display;
  x11_window_ = info.info.x11.window;
  return true;
}

// The connection the wait sleeps on, and how its loss is heard.
void Window::find_display() {
  if (find_x11()) {
    display_fd_ = ConnectionNumber(static_cast<Display*>(x11_display_));
    XSetIOErrorHandler(on_display_lost);
    g_window_gone = false;
    if (XErrorHandler previous = XSetErrorHandler(on_x_error); previous != on_x_error) {
      g_next_error_handler = previous;
    }
    // SDL ignores a DestroyNotify; as a window-manager event it is ours.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XSetIOErrorExitHandler(static_cast<Display*>(x11_display_), on_display_lost_exit, nullptr);
    return;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland_ = info.info.wl.display;
    display_fd_ = wl_display_get_fd(wayland_);
  }
}

// Decided once: SDL refuses a window surface once a renderer has the
// window, so the choice cannot change at a resize.
std::unique_ptr<WindowOutput> Window::open_output(std::string& reason) {
  // A palette surface (8-bit PseudoColor) is SDL's in name only: SDL never
  // puts its palette into the X colormap, so every colour would show as
  // whatever the cells hold. (Native Wayland has no window surface with
  // our hints: the renderer serves there.)
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_);
      surface != nullptr && surface->format->palette == nullptr) {
    return std::make_unique<SurfaceOutput>(window_);
  } else if (surface != nullptr) {
    reason = "SDL cannot set the colours of an 8-bit window";
  } else {
    reason = SDL_GetError();
  }
  // Accelerated only: SDL's software renderer draws into the very window
  // surface that was just refused.
  SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  KEEP_LIBRARIES_LOADED();
  if (renderer != nullptr) {
    reason.clear();
    return std::make_unique<TextureOutput>(renderer);
  }
  reason += std::string("; no renderer: ") + SDL_GetError();
  if (!find_x11()) return nullptr;
  std::string why;
  std::unique_ptr<XImageOutput> ximage = XImageOutput::open(x11_display_, x11_window_, why);
  if (ximage == nullptr) {
    reason += "; " + why;
    return nullptr;
  }
  reason.clear();
  return ximage;
}

void Window::paint(const Framebuffer& frame) {
  dirty_ = false;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  output_->paint(frame, w, h);
}

void Window::handle(const SDL_Event& event) {
  // One press is one key: SDL reports the press, then in the next event
  // the text it typed. When the press itself gave codes (a Ctrl chord,
  // Enter, an arrow) that text is not a key of its own; Ctrl with a
  // Cyrillic layout types the Cyrillic letter, for one.
  const bool after_key = std::exchange(drop_text_, false);
  switch (event.type) {
    case SDL_QUIT:
      wait_->close_screen();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          wait_->close_screen();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      const KeyResult keys = window_key_codes(key.sym, key.scancode, key.mod);
      drop_text_ = !keys.codes.empty();
      wait_->add(keys);
      break;
    }
    case SDL_TEXTINPUT:
      if (!after_key) wait_->add(KeyResult{text_codes(event.text.text), false});
      break;
    case SDL_SYSWMEVENT:
      if (const SDL_SysWMmsg* msg = event.syswm.msg;
          msg != nullptr && msg->subsystem == SDL_SYSWM_X11 &&
          msg->msg.x11.event.type == DestroyNotify &&
          msg->msg.x11.event.xdestroywindow.window == x11_window_) {
        g_window_gone = true;
      }
      break;
    default:
      break;
  }
}

void Window::drain_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

// Whether our X window is gone, after SDL's calls: its DestroyNotify was
// seen, or an error came and the window is no longer there. An error
// while it is there is passed on, as it came.
bool Window::settle_x11() {
  if (x11_display_ == nullptr || g_display_lost) return false;
  if (g_x_error && !g_window_gone) {
    XErrorEvent error = *g_x_error;
    XWindowAttributes attr;
    if (XGetWindowAttributes(static_cast<Display*>(x11_display_), x11_window_, &attr) == 0) {
      g_window_gone = true;
    } else if (g_next_error_handler != nullptr) {
      g_x_error.reset();
      g_next_error_handler(static_cast<Display*>(x11_display_), &error);
    }
  }
  g_x_error.reset();
  return g_window_gone;
}

// Before the wait sleeps on the Wayland socket. Events that another
// reader of it (the EGL driver, waiting on its own queue) has read but not
// dispatched would never wake poll(): they are dispatched, and SDL's queue
// drained again, until libwayland's queue is found empty. No other thread
// reads the socket, so it stays empty until the wait wakes. Then the
// requests made meanwhile (a pong, a commit) go out, or the compositor
// would never answer them.
void Window::settle_wayland() {
  for (int round = 0; round < 64; ++round) {
    if (wl_display_prepare_read(wayland_) == 0) {
      wl_display_cancel_read(wayland_);
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE) break;
    } else if (wl_display_dispatch_pending(wayland_) < 0) {
      break;
    }
    drain_events();
  }
  // A full socket (EAGAIN) is flushed at the next wake; it cannot be full
  // of the few requests made here for long.
  wl_display_flush(wayland_);
  if (wl_display_get_error(wayland_) != 0) display_lost();
}

void Window::show(const Framebuffer& frame) {
  frame_ = &frame;
  appear();
  if (g_display_lost) return;
  paint(frame);
  drain_events();
}

// Everything SDL has read is handled before the wait blocks on the
// display's connection, so poll() on its descriptor cannot miss a queued
// event.
void Window::pump(KeyWait& wait) {
  if (g_display_lost) {
    wait.lose_screen();
    return;
  }
  // The queue drained; false once the X window is found gone (closed).
  const auto drained = [&] {
    drain_events();
    if (!settle_x11()) return true;
    wait.close_screen();
    return false;
  };
  if (!drained()) return;
  // Resized again while painting: painted again at the next pump (busy),
  // after the wait has looked at the keys, so that a stream of resizes
  // never starves them.
  if (dirty_ && frame_ != nullptr) {
    paint(*frame_);
    if (!drained()) return;  // painting talks to the display; look at the queue again
  }
  if (wayland_ != nullptr && !g_display_lost) settle_wayland();
  if (g_display_lost) wait.lose_screen();
}

WaitResult Window::wait_key(const Framebuffer& frame) {
  show(frame);
  return wait_->wait(*this);
}

}  // namespace

std::unique_ptr<Screen> open_window(std::string& reason) {
  auto window = std::make_unique<Window>();
  if (!window->open(reason)) return nullptr;
  return window;
}

}  // namespace graphics
