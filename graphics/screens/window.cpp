// The desktop window: the framebuffer placed by paint_frame (a whole-number
// scale, or shrunk to fit a small window), centred on black. It goes
// through the window surface rather than an accelerated renderer: for one
// still picture the renderer costs twice the time and far more memory.
// Where SDL has no surface format for the screen (10-bit channels at depth
// 30, 8-bit PseudoColor) its renderer takes over with a streaming texture,
// and where it has no renderer either, a plain X image (ximage.h).
//
// A key wait is the one wait of keywait.h, given the X connection's
// descriptor and a pump that drains SDL's events into it (keys, the close,
// the display lost). Closing the window ends the wait with kClosed: the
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
#include <poll.h>
#include <unistd.h>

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

#include "graphics/screens/keys.h"
#include "graphics/screens/keywait.h"
#include "graphics/screens/paint.h"
#include "graphics/screens/screen.h"
#include "graphics/screens/signals.h"
#include "graphics/screens/ximage.h"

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

// Set when the X server has gone away. Xlib then marks the connection
// dead and returns from every call at once; the wait ends with kLost, and
// the window is not torn down (that would wait for replies that cannot
// come).
bool g_display_lost = false;

int on_display_lost(Display*) {
  g_display_lost = true;
  std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
  return 0;
}

// Xlib's default here is exit(); returning lets getch end the program.
void on_display_lost_exit(Display*, void*) {}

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

bool have_display_env(std::string& reason) {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == '\0') && (wl == nullptr || *wl == '\0')) {
    reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  return true;
}

void stop_video();

// Starts SDL's video for one user of it; stop_video undoes exactly that.
// Only the drivers whose display is named in the environment are tried
// (X11 first), so that a refused display is reported as such instead of
// SDL falling back to a driver that shows nothing. SDL_VIDEODRIVER, when
// set, still decides.
bool start_video(std::string& reason) {
  reason.clear();
  set_hints();
  std::vector<std::pair<const char*, const char*>> tries;  // driver, variable
  if (const char* x = std::getenv("DISPLAY"); x != nullptr && *x != '\0')
    tries.push_back({"x11", "DISPLAY"});
  if (const char* wl = std::getenv("WAYLAND_DISPLAY"); wl != nullptr && *wl != '\0') {
    tries.push_back({"wayland", "WAYLAND_DISPLAY"});
  }
  for (const auto& [driver, variable] : tries) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      const char* name = SDL_GetCurrentVideoDriver();
      if (!invisible_driver(name)) return true;
      reason = std::string("no display: SDL video driver \"") + (name ? name : "?") +
               "\" shows no window";
      stop_video();
      return false;
    }
    if (reason.empty()) {
      reason = std::string("cannot open the display ") + variable + "=" + std::getenv(variable) +
               ": " + SDL_GetError();
    }
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  return false;
}

void stop_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Video that window_available started, kept for the window that follows:
// starting SDL's video a second time made the start-up half as long again.
bool video_kept = false;

void stop_kept_video() {
  if (video_kept) {
    video_kept = false;
    stop_video();
  }
}

// SDL knows the usual pixel formats; one it does not (depth 8 or 30) may
// still be one its renderer or an X image can paint, which the server
// tells. Run with the video started, before a window is made.
bool screen_servable(std::string& reason) {
  SDL_DisplayMode mode{};
  const char* driver = SDL_GetCurrentVideoDriver();
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) != 0 ||
      driver == nullptr || std::strcmp(driver, "x11") != 0) {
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
  // WaitSource: the X connection, or (native Wayland, where SDL offers no
  // descriptor) a look ten times a second.
  int fd() const override { return x11_fd_; }
  int look_ms() const override { return x11_fd_ >= 0 ? -1 : 100; }
  bool busy() const override { return dirty_ && !g_display_lost; }
  void pump(KeyWait& wait) override;
  void refresh(bool) override {}

  void close();
  bool find_x11();
  bool open_output(std::string& reason);
  void paint(const Framebuffer& frame);
  void paint_surface(const Framebuffer& frame);
  void paint_renderer(const Framebuffer& frame);
  void drain_events();
  void handle(const SDL_Event& event);

  SDL_Window* window_ = nullptr;
  // How the window is painted: the window surface, else the renderer's
  // texture (the window's size), else an X image.
  enum class Output { kSurface, kRenderer, kXImage } output_ = Output::kSurface;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  std::unique_ptr<XImageOutput> ximage_;
  void* x11_display_ = nullptr;
  unsigned long x11_window_ = 0;
  int x11_fd_ = -1;
  bool dirty_ = false;
  bool drop_text_ = false;              // the last event was a key press that gave codes
  const Framebuffer* frame_ = nullptr;  // what a repaint paints
  // From open to close, so that a signal arriving between two waits (while
  // the program draws) is not lost: it ends the wait at the next call.
  std::optional<KeyWait> wait_;
};

bool Window::open(std::string& reason) {
  if (video_kept) {
    video_kept = false;  // this window owns it now, and stops it on close
  } else if (!have_display_env(reason) || !start_video(reason)) {
    return false;
  }
  if (!screen_servable(reason)) {
    stop_video();
    return false;
  }
  int scale = initial_scale(kScreenWidth, kScreenHeight);
  window_ = SDL_CreateWindow("Chart maker", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, kScreenHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    reason = std::string("cannot open a window: ") + SDL_GetError();
    stop_video();
    return false;
  }
  if (!open_output(reason)) {
    reason = "cannot draw into the window: " + reason;
    close();
    return false;
  }
  // After the output is chosen: trying a renderer makes SDL replace the X
  // window, and the replacement would not carry the hint. Shown only now,
  // since SDL sets the hint with a resize to the first size, which would
  // undo a size given to the window once it is on the screen.
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  SDL_ShowWindow(window_);
  if (find_x11()) {
    x11_fd_ = ConnectionNumber(static_cast<Display*>(x11_display_));
    XSetIOErrorHandler(on_display_lost);
    XSetIOErrorExitHandler(static_cast<Display*>(x11_display_), on_display_lost_exit, nullptr);
  }
  SDL_StartTextInput();
  SDL_RaiseWindow(window_);
  wait_.emplace(KeyWait::Terminal::kInput);
  return true;
}

// Under a hold, so that a signal in the middle finds neither the terminal
// changed nor our handlers gone: it acts at the end, as if never caught.
void Window::close() {
  SignalHold hold;
  wait_.reset();  // the terminal restored, the signal table put away
  if (!g_display_lost) {
    ximage_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  if (window_ != nullptr && !g_display_lost) {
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

// Decided once: SDL refuses a window surface once a renderer has the
// window, so the choice cannot change at a resize.
bool Window::open_output(std::string& reason) {
  // A palette surface (8-bit PseudoColor) is SDL's in name only: SDL never
  // puts its palette into the X colormap, so every colour would show as
  // whatever the cells hold.
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_);
      surface != nullptr && surface->format->palette == nullptr) {
    output_ = Output::kSurface;
    return true;
  } else if (surface != nullptr) {
    reason = "SDL cannot set the colours of an 8-bit window";
  } else {
    reason = SDL_GetError();
  }
  // Accelerated only: SDL's software renderer draws into the very window
  // surface that was just refused.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  KEEP_LIBRARIES_LOADED();
  if (renderer_ != nullptr) {
    output_ = Output::kRenderer;
    reason.clear();
    return true;
  }
  reason += std::string("; no renderer: ") + SDL_GetError();
  if (!find_x11()) return false;
  std::string why;
  ximage_ = XImageOutput::open(x11_display_, x11_window_, why);
  if (ximage_ == nullptr) {
    reason += "; " + why;
    return false;
  }
  output_ = Output::kXImage;
  reason.clear();
  return true;
}

void Window::paint(const Framebuffer& frame) {
  dirty_ = false;
  switch (output_) {
    case Output::kSurface:
      paint_surface(frame);
      break;
    case Output::kRenderer:
      paint_renderer(frame);
      break;
    case Output::kXImage: {
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      ximage_->paint(frame, w, h);
      break;
    }
  }
}

void Window::paint_surface(const Framebuffer& frame) {
  // Sized to the window as it is now (SDL makes a new one after a resize).
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  PixelTarget target;
  target.pixels = static_cast<std::uint8_t*>(surface->pixels);
  target.width = surface->w;
  target.height = surface->h;
  target.pitch = surface->pitch;
  target.bytes_per_pixel = surface->format->BytesPerPixel;
  for (int i = 0; i < kColours; ++i) {
    target.colours[i] = SDL_MapRGB(surface->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
  }
  paint_frame(frame, target);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

// The texture is the window's size in pixels, so the renderer copies it
// one to one and every pixel is paint_frame's.
void Window::paint_renderer(const Framebuffer& frame) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
  if (texture_ != nullptr && (texture_w_ != w || texture_h_ != h)) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  if (texture_ == nullptr && w > 0 && h > 0) {
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    texture_w_ = w;
    texture_h_ = h;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  void* pixels = nullptr;
  int pitch = 0;
  if (texture_ != nullptr && SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    PixelTarget target;
    target.pixels = static_cast<std::uint8_t*>(pixels);
    target.width = w;
    target.height = h;
    target.pitch = pitch;
    target.bytes_per_pixel = 4;
    for (int i = 0; i < kColours; ++i) {
      target.colours[i] = 0xff000000u | std::uint32_t{kPalette[i].r} << 16 |
                          std::uint32_t{kPalette[i].g} << 8 | kPalette[i].b;
    }
    paint_frame(frame, target);
    SDL_UnlockTexture(texture_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer_);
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
    default:
      break;
  }
}

void Window::drain_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void Window::show(const Framebuffer& frame) {
  frame_ = &frame;
  if (g_display_lost) return;
  paint(frame);
  drain_events();
}

// Everything SDL has read is handled before the wait blocks on the X
// connection, so poll() on its descriptor cannot miss a queued event.
void Window::pump(KeyWait& wait) {
  if (g_display_lost) {
    wait.lose_screen();
    return;
  }
  drain_events();
  // Resized again while painting: painted again at the next pump (busy),
  // after the wait has looked at the keys, so that a stream of resizes
  // never starves them.
  if (dirty_ && frame_ != nullptr) {
    paint(*frame_);
    drain_events();  // painting talks to the X server; look at the queue again
  }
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

bool window_available(std::string& reason) {
  stop_kept_video();  // asked again: the answer may have changed (DISPLAY)
  if (!have_display_env(reason)) return false;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  if (!start_video(reason)) return false;
  if (!screen_servable(reason)) {
    stop_video();
    return false;
  }
  // Kept for open_window; stopped at exit if no window ever takes it.
  static const bool at_exit = std::atexit(stop_kept_video) == 0;
  (void)at_exit;
  video_kept = true;
  return true;
}

}  // namespace graphics
