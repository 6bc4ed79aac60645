// The desktop window: the framebuffer at a whole-number scale, nearest
// neighbour, centred on black. It goes through the window surface rather
// than an accelerated renderer: for one still picture the renderer costs
// twice the time and far more memory.
//
// A key wait blocks in one poll() on the X connection, the terminal and a
// signal pipe, so a chart on the screen costs no CPU; whatever wakes it is
// drained, then it sleeps again. Keys are queued in arrival order, and the
// second code of an extended key waits there for the next call.
//
// Closing the window ends the wait with kScreenClosed: the program then
// goes on to its usual end (and exit status) with no screen. Ctrl+C (in
// the window or on the terminal), SIGTERM, SIGHUP and SIGQUIT close the
// window and restore the terminal, then the process dies of the signal
// (Ctrl+C in the window of a SIGINT sent where the terminal would send
// it). Ctrl+Z on the terminal stops the program with the terminal
// restored; once in the foreground again, the wait takes the terminal
// again (see TerminalInput).
#include <SDL.h>
#include <SDL_syswm.h>
#include <errno.h>  // program_invocation_short_name
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "graphics/present/keys.h"
#include "graphics/present/screen.h"
#include "graphics/present/terminal.h"

#if defined(__SANITIZE_ADDRESS__)
// libdbus keeps buffers that SDL's video start-up allocates through it
// until exit; SDL leaves dbus_shutdown to the application on purpose, and
// calling it could break other users of D-Bus in the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace graphics {
namespace {

constexpr int kExitDisplayLost = 1;
constexpr int kWindowInterrupt = 0;  // quit's Ctrl+C: SIGINT as the terminal sends it

// Set when the X server has gone away. Xlib then ends the program from
// inside whatever call noticed; tearing the window down after that would
// loop forever in Xlib waiting for replies that cannot come.
bool g_display_lost = false;

int on_display_lost(Display*) {
  g_display_lost = true;
  std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
  std::exit(kExitDisplayLost);  // the window's destructor restores the terminal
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

// 2 when the desktop has room for the doubled frame (and a title bar).
int initial_scale(int width, int height) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  constexpr int kTitleBar = 30;
  return usable.w >= 2 * width && usable.h >= 2 * height + kTitleBar ? 2 : 1;
}

class Window final : public Screen {
 public:
  Window() = default;
  ~Window() override { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool open(std::string& reason);
  void show(const Framebuffer& frame) override;
  int wait_key(const Framebuffer& frame) override;

 private:
  void close();
  [[noreturn]] void quit(int signo);
  void copy_in(const Framebuffer& frame);
  void paint();
  void drain_events();
  void handle(const SDL_Event& event);
  void add(const KeyResult& keys);
  void block();
  int pop();

  SDL_Window* window_ = nullptr;
  SDL_Surface* indexed_ = nullptr;    // the frame, 8-bit with the palette
  SDL_Surface* converted_ = nullptr;  // the frame in the window's format
  int x11_fd_ = -1;
  bool dirty_ = false;
  bool closed_ = false;     // the user closed the window
  bool drop_text_ = false;  // the last event was a key press that gave codes
  std::deque<int> keys_;
  TerminalInput terminal_;
  // From open to close, so that a signal arriving between two waits (while
  // the program draws) is not lost: it ends the program at the next call.
  std::optional<SignalWatch> signals_;
};

bool Window::open(std::string& reason) {
  if (video_kept) {
    video_kept = false;  // this window owns it now, and stops it on close
  } else if (!have_display_env(reason) || !start_video(reason)) {
    return false;
  }
  int scale = initial_scale(kScreenWidth, kScreenHeight);
  window_ = SDL_CreateWindow("Chart maker", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, kScreenHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (window_ == nullptr) {
    reason = std::string("cannot open a window: ") + SDL_GetError();
    stop_video();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  if (SDL_GetWindowSurface(window_) == nullptr) {
    reason = std::string("cannot draw into the window: ") + SDL_GetError();
    close();
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    x11_fd_ = ConnectionNumber(info.info.x11.display);
    XSetIOErrorHandler(on_display_lost);
  }
  SDL_StartTextInput();
  SDL_RaiseWindow(window_);
  signals_.emplace();
  return true;
}

// Under a hold, so that a signal in the middle finds neither the terminal
// changed nor our handlers gone: it acts at the end, as if never caught.
void Window::close() {
  SignalHold hold;
  terminal_.end_wait();
  int pending = signals_ ? signals_->take() : 0;
  signals_.reset();
  if (converted_ != nullptr) SDL_FreeSurface(converted_);
  if (indexed_ != nullptr) SDL_FreeSurface(indexed_);
  converted_ = indexed_ = nullptr;
  if (window_ != nullptr && !g_display_lost) {
    SDL_DestroyWindow(window_);
    stop_video();
  }
  window_ = nullptr;
  // Caught after the last wait: deliver it as if we had never caught it.
  if (pending != 0) std::raise(pending);
}

void Window::quit(int signo) {
  close();
  if (signo == kWindowInterrupt) die_of_interrupt();
  die_of_signal(signo);
}

void Window::copy_in(const Framebuffer& frame) {
  if (indexed_ == nullptr || indexed_->w != frame.width() || indexed_->h != frame.height()) {
    if (indexed_ != nullptr) SDL_FreeSurface(indexed_);
    indexed_ =
        SDL_CreateRGBSurfaceWithFormat(0, frame.width(), frame.height(), 8, SDL_PIXELFORMAT_INDEX8);
    if (indexed_ == nullptr) return;
    SDL_Color colours[kColours];
    for (int i = 0; i < kColours; ++i) {
      colours[i] = SDL_Color{kPalette[i].r, kPalette[i].g, kPalette[i].b, 255};
    }
    SDL_SetPaletteColors(indexed_->format->palette, colours, 0, kColours);
  }
  for (int y = 0; y < frame.height(); ++y) {
    std::memcpy(
        static_cast<Uint8*>(indexed_->pixels) + static_cast<std::ptrdiff_t>(y) * indexed_->pitch,
        frame.row(y), static_cast<std::size_t>(frame.width()));
  }
  if (converted_ != nullptr) {
    SDL_FreeSurface(converted_);
    converted_ = nullptr;
  }
}

void Window::paint() {
  dirty_ = false;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr || indexed_ == nullptr) return;
  // Straight from the indices into a 32-bit window surface (the usual one):
  // no converted copy of the frame, which would be 1.2 MiB more memory.
  const bool direct = target->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(target);
  if (!direct && (converted_ == nullptr || converted_->format->format != target->format->format)) {
    // Otherwise palette to window format once per frame, then a same-format
    // scaled blit, which SDL does as a plain nearest-neighbour stretch.
    if (converted_ != nullptr) SDL_FreeSurface(converted_);
    converted_ = SDL_ConvertSurface(indexed_, target->format, 0);
    if (converted_ == nullptr) return;
  }
  int scale = std::max(1, std::min(target->w / indexed_->w, target->h / indexed_->h));
  SDL_Rect picture{(target->w - indexed_->w * scale) / 2, (target->h - indexed_->h * scale) / 2,
                   indexed_->w * scale, indexed_->h * scale};
  Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
  // Only the borders need black; the picture covers the rest.
  SDL_Rect top{0, 0, target->w, std::max(0, picture.y)};
  SDL_Rect bottom{0, picture.y + picture.h, target->w,
                  std::max(0, target->h - picture.y - picture.h)};
  SDL_Rect left{0, picture.y, std::max(0, picture.x), picture.h};
  SDL_Rect right{picture.x + picture.w, picture.y, std::max(0, target->w - picture.x - picture.w),
                 picture.h};
  for (const SDL_Rect& r : {top, bottom, left, right}) {
    if (r.w > 0 && r.h > 0) SDL_FillRect(target, &r, black);
  }
  if (direct) {
    Uint32 colours[kColours];
    for (int i = 0; i < kColours; ++i) {
      colours[i] = SDL_MapRGB(target->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
    }
    for (int y = 0; y < picture.h; ++y) {
      const Uint8* in = static_cast<const Uint8*>(indexed_->pixels) +
                        static_cast<std::ptrdiff_t>(y / scale) * indexed_->pitch;
      Uint32* out =
          reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) +
                                    static_cast<std::ptrdiff_t>(picture.y + y) * target->pitch) +
          picture.x;
      for (int x = 0; x < indexed_->w; ++x) {
        const Uint32 c = colours[in[x] & 15];
        for (int k = 0; k < scale; ++k) *out++ = c;
      }
    }
  } else {
    SDL_BlitScaled(converted_, nullptr, target, &picture);
  }
  SDL_UpdateWindowSurface(window_);
}

void Window::add(const KeyResult& keys) {
  if (keys.interrupt) quit(kWindowInterrupt);
  keys_.insert(keys_.end(), keys.codes.begin(), keys.codes.end());
}

void Window::handle(const SDL_Event& event) {
  // One press is one key: SDL reports the press, then in the next event
  // the text it typed. When the press itself gave codes (a Ctrl chord,
  // Enter, an arrow) that text is not a key of its own; Ctrl with a
  // Cyrillic layout types the Cyrillic letter, for one.
  const bool after_key = std::exchange(drop_text_, false);
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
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
      add(keys);
      break;
    }
    case SDL_TEXTINPUT:
      if (!after_key) add(KeyResult{text_codes(event.text.text), false});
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
  if (int signo = signals_->take(); signo != 0) quit(signo);
  copy_in(frame);
  paint();
  drain_events();
}

// Sleeps until the X connection, the terminal or the signal pipe has
// something. SDL has read everything the X connection had (drain_events
// just ran), so poll() on its descriptor cannot miss a queued event.
void Window::block() {
  pollfd fds[3];
  nfds_t n = 0;
  int terminal_at = -1;
  fds[n++] = pollfd{signals_->fd(), POLLIN, 0};
  if (terminal_.fd() >= 0) {
    terminal_at = static_cast<int>(n);
    fds[n++] = pollfd{terminal_.fd(), POLLIN, 0};
  }
  if (x11_fd_ >= 0) {
    fds[n++] = pollfd{x11_fd_, POLLIN, 0};
    if (::poll(fds, n, -1) < 0 && errno != EINTR) return;
  } else {
    // Not X11 (e.g. native Wayland): SDL offers no descriptor, so the
    // window is looked at ten times a second; the other two still wake us.
    ::poll(fds, n, 0);
    if (fds[0].revents == 0 && (terminal_at < 0 || fds[terminal_at].revents == 0)) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, 100)) handle(event);
      return;
    }
  }
  if (terminal_at >= 0 && fds[terminal_at].revents != 0) add(terminal_.read_keys());
}

int Window::pop() {
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

int Window::wait_key(const Framebuffer& frame) {
  show(frame);
  if (!keys_.empty()) return pop();
  if (closed_) return kScreenClosed;
  terminal_.begin_wait();
  for (;;) {
    drain_events();
    if (dirty_ && !closed_) {
      paint();
      continue;  // painting talks to the X server; look at the queue again
    }
    if (int signo = signals_->take(); signo != 0) quit(signo);
    if (closed_ || !keys_.empty()) break;
    // After a SIGCONT (fg) or whatever woke us: the terminal may be ours
    // again, or no longer. Asking costs no wake-up of its own.
    terminal_.follow();
    block();
  }
  terminal_.end_wait();
  return keys_.empty() ? kScreenClosed : pop();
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
  // Kept for open_window; stopped at exit if no window ever takes it.
  static const bool at_exit = std::atexit(stop_kept_video) == 0;
  (void)at_exit;
  video_kept = true;
  return true;
}

}  // namespace graphics
