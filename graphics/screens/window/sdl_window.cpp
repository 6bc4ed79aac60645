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
// while starting) would hang the program. Any size the desktop gives it
// shows the whole chart.
//
// A key wait is the one wait of keywait.h, given the display connection's
// descriptor and a pump that drains SDL's events into it (keys, the
// close, the display lost). A window manager's close is the user's, and
// so is another X client's destroying the window. Closing the window ends
// the wait with kClosed: the program then goes on to its usual end (and
// exit status) with no screen.
// Ctrl+C (in the window or on the terminal), SIGTERM, SIGHUP and SIGQUIT
// end it too; getch then closes the window and the process dies of the
// signal (Ctrl+C in the window of a SIGINT sent where the terminal would
// send it). Ctrl+Z on the terminal stops the program with the terminal
// restored; once in the foreground again, the wait takes the terminal
// again (see TerminalInput).
#include "graphics/screens/window/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "graphics/input/keys.h"
#include "graphics/input/keywait.h"
#include "graphics/input/signals.h"
#include "graphics/say.h"
#include "graphics/screens/window/output.h"
#include "graphics/screens/window/sdl_outputs.h"

namespace graphics {
namespace {

// Set when the display has gone away. Xlib then marks the connection dead
// and returns from every call at once; the wait ends with kLost, and the
// window is not torn down (that would wait for replies that cannot come).
bool g_display_lost = false;

void display_lost() {
  if (g_display_lost) return;
  g_display_lost = true;
  say("lost the connection to the display");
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

class Window final : public Screen, private WaitSource {
 public:
  Window() = default;
  ~Window() override { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // false, and reason says why, when the route gives no window; started
  // then says whether SDL ran on it (its refusal is the last word).
  bool open(const Route& route, int probe_fd, std::string& reason, bool& started);
  void show(const Framebuffer& frame) override;
  WaitResult wait_key(const Framebuffer& frame) override;
  void set_title(const std::string& title) override;

 private:
  // WaitSource: the X display's connection; a look ten times a second
  // only where a backend offers no descriptor.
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
  void paint(const Framebuffer& frame);
  void drain_events();
  bool settle_x11();
  void handle(const SDL_Event& event);

  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowOutput> output_;
  void* x11_display_ = nullptr;
  unsigned long x11_window_ = 0;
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

// SDL's X11 backend writes the title through Xlib's conversions, which
// follow the C library's locale; this program leaves it at "C", where a
// title past ASCII never reaches _NET_WM_NAME. They run in a UTF-8 locale
// for the call. SDL then gives WM_NAME that locale's encoding, UTF8_STRING,
// which readers of the older property (xdotool, older window managers) do
// not take: it is written again as STRING, or COMPOUND_TEXT past Latin-1.
void Window::set_title(const std::string& title) {
  if (window_ == nullptr) return;
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = was != nullptr ? was : "C";
  const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  SDL_SetWindowTitle(window_, title.c_str());
  if (utf8 && x11_display_ != nullptr && !g_display_lost) {
    auto* dpy = static_cast<Display*>(x11_display_);
    char* text[] = {const_cast<char*>(title.c_str())};
    XTextProperty name{};
    if (Xutf8TextListToTextProperty(dpy, text, 1, XStdICCTextStyle, &name) == Success) {
      XSetWMName(dpy, x11_window_, &name);
      XFree(name.value);
    }
    XFlush(dpy);
  }
  if (utf8) std::setlocale(LC_CTYPE, saved.c_str());
}

bool Window::open(const Route& route, int probe_fd, std::string& reason, bool& started) {
  started = start_video(route, probe_fd, reason);
  if (!started) return false;
  reason.clear();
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
  output_ = open_sdl_output(window_, reason);
  if (output_ == nullptr) {
    reason = "cannot draw into the window: " + reason;
    close();
    return false;
  }
  // On X11 a window manager may keep the window at least the frame's size.
  // After the output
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
  DescriptorSource connection(display_fd_);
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
        say("the window manager has not shown the window within " +
            std::to_string(kMapLimitMs / 1000) + " s; the charts go on without it" +
            (wait_->terminal().ended() ? "" : " (keys typed here still count)"));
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
  }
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
  if (g_display_lost) wait.lose_screen();
}

WaitResult Window::wait_key(const Framebuffer& frame) {
  show(frame);
  return wait_->wait(*this);
}

}  // namespace

std::unique_ptr<Screen> open_sdl_window(const Route& route, int probe_fd, std::string& reason,
                                        bool& started) {
  auto window = std::make_unique<Window>();
  if (!window->open(route, probe_fd, reason, started)) return nullptr;
  return window;
}

}  // namespace graphics
