// The real window on the desktops users have, each a private X server
// (Xvfb): window sizes from 1 × 1 to 1920 × 1080, every screen depth Xvfb
// offers (8-bit PseudoColor to 10-bit channels), and two window managers,
// i3 (tiling, beside two terminals) and openbox (stacking, with its close
// button). In each: the window shows the saved chart, two keys typed in it
// end the program, or the close request does, with status 0. And a window
// manager that never maps the window, or maps it late: the program says
// so and goes on, keys typed on its terminal turning the charts.
//
// At a whole-number scale every window pixel is checked; shrunk, the black
// border everywhere and, at sample points, the colour of the frame pixels
// under the point (exact where they are all one colour). Pixels are read
// back through the window's colormap and taken as the nearest palette
// colour, so 5- and 10-bit channels compare like 8-bit ones. Skipped when
// Xvfb, xdotool (or the window manager) is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/placement_check.h"
#include "tests/program/ptyrun.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <termios.h>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string& kChart = harness::kDetailedChart;

using harness::check_placement;
using Shot = harness::IndexedShot;
using harness::nearest_colour;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// A private X server, optionally with a window manager, and the tools
// that act on it as a user would.
class Desktop : public testing::Test {
 protected:
  void TearDown() override {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    clients_.clear();
    xvfb_.reset();
  }

  bool have(const std::vector<std::string>& tools) {
    for (const std::string& t : tools) {
      path_[t] = harness::find_program(t);
      if (path_[t].empty()) {
        skip_ = t + " is not installed";
        return false;
      }
    }
    return true;
  }

  // Starts Xvfb with one screen of this geometry (WxHxDEPTH).
  void start_server(const std::string& screen) {
    ASSERT_TRUE(have({"Xvfb", "xdotool"}));
    xvfb_ = std::make_unique<harness::Xvfb>(path_["Xvfb"], screen);
    display_ = xvfb_->display();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << xvfb_->err();
    dpy_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(dpy_, nullptr) << "cannot connect to " << display_;
    // A window that is gone (the program died) makes the calls on it fail,
    // which the checks then report; Xlib's default would end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  harness::EnvChanges env() const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    harness::EnvChanges e = {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                             std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                                 "print_suppressions=0"};
    e.insert(e.end(), extra_env_.begin(), extra_env_.end());
    return e;
  }

  harness::Child& start(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> full = args;
    if (path_.count(full[0])) full[0] = path_[full[0]];
    clients_.push_back(std::make_unique<harness::Child>(full, input, env()));
    return *clients_.back();
  }

  int tool(const std::vector<std::string>& args) {
    std::vector<std::string> full = args;
    full[0] = path_[args[0]];
    return harness::run(full, "", env(), 20).status;
  }

  // A mapped window named `name`, at any depth below the root (window
  // managers put clients in frames).
  ::Window find(const std::string& name, std::chrono::seconds timeout = 15s) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      if (::Window w = search(DefaultRootWindow(dpy_), name); w != 0) return w;
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }

  // A window's _NET_WM_NAME, the title window managers show, or failing
  // that its WM_NAME (xterm's -T); "" for none.
  std::string title_of(::Window w) {
    const Atom net_wm_name = XInternAtom(dpy_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy_, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      if (type == utf8) title.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    if (char* name = nullptr; title.empty() && XFetchName(dpy_, w, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  ::Window search(::Window at, const std::string& name) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy_, at, &root, &parent, &children, &count) == 0) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attr;
      if (title_of(children[i]) == name && XGetWindowAttributes(dpy_, children[i], &attr) != 0 &&
          attr.map_state == IsViewable) {
        found = children[i];
      }
      if (found == 0) found = search(children[i], name);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // Position on the screen and size.
  Box box(::Window w) {
    XWindowAttributes attr;
    Box b;
    if (XGetWindowAttributes(dpy_, w, &attr) == 0) return b;
    ::Window child;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &b.x, &b.y, &child);
    b.w = attr.width;
    b.h = attr.height;
    return b;
  }

  // The top-level window holding w: the window manager's frame, or w.
  ::Window frame_of(::Window w) {
    for (;;) {
      ::Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(dpy_, w, &root, &parent, &children, &count) == 0) return w;
      if (children != nullptr) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  }

  Shot shot(::Window w) {
    Shot s;
    XWindowAttributes attr;
    if (XGetWindowAttributes(dpy_, w, &attr) == 0) return s;
    XImage* img = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(attr.width),
                            static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
    if (img == nullptr) return s;
    s.width = attr.width;
    s.height = attr.height;
    s.index.resize(static_cast<std::size_t>(s.width) * s.height);
    std::map<unsigned long, int> known;  // pixel value -> palette index
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        auto it = known.find(p);
        if (it == known.end()) {
          XColor c{};
          c.pixel = p;
          XQueryColor(dpy_, attr.colormap, &c);
          it = known.emplace(p, nearest_colour(c.red >> 8, c.green >> 8, c.blue >> 8)).first;
        }
        s.index[static_cast<std::size_t>(y) * s.width + x] = static_cast<std::uint8_t>(it->second);
      }
    }
    XDestroyImage(img);
    return s;
  }

  // Shots until one shows the frame (the window may not have painted yet).
  std::string wait_for(::Window w, const graphics::Framebuffer& frame, Box* seen = nullptr) {
    std::string last = "no shot";
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
      const Shot s = shot(w);
      if (seen != nullptr) *seen = box(w);
      if (s.width > 0) {
        last = check_placement(s, frame);
        if (last.empty()) return "";
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::to_string(box(w).w) + "x" + std::to_string(box(w).h) + ": " + last;
  }

  // The chart maker with its dialogue piped in, its window once mapped.
  ::Window start_chartmaker(harness::Child*& app) {
    app = &start({harness::chartmaker(), "--save", dir_.path().string()}, kChart);
    const ::Window w = find("Fourteen chars \u2014 Chart maker");  // kChart's title
    EXPECT_NE(w, 0u) << "no window appeared; stderr:\n" << app->err();
    return w;
  }

  // The pie chart in window w and, with on_bar, the bar chart after a key,
  // each as saved; false where the key could not be sent (reported).
  bool show_charts(::Window w, bool on_bar) {
    EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "pie.png")), "");
    if (!on_bar) return true;
    if (tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}) != 0) {
      ADD_FAILURE() << "xdotool could not type into the window";
      return false;
    }
    EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "bar.png")), "");
    return true;
  }

  // What the window manager does for the close button: _NET_CLOSE_WINDOW
  // asks it to close the window politely (WM_DELETE_WINDOW).
  void ask_to_close(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // from a pager or tool
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy_, False);
  }

  // Waits until a window manager has taken the screen and manages
  // windows: its check window is set, and a window of ours, mapped, is put
  // in a frame and shown. The check window alone comes early in a window
  // manager's start: openbox drops a map request that comes before the
  // rest of it is ready (the window stays unmapped, and SDL would wait for
  // its map for ever), so the request is made again until one is served.
  bool wait_for_wm() {
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    const auto until = Clock::now() + 15s;
    bool checked = false;
    while (!checked && Clock::now() < until) {
      Atom type;
      int format;
      unsigned long n, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, XA_WINDOW, &type,
                             &format, &n, &after, &data) == Success &&
          data != nullptr) {
        XFree(data);
        checked = n == 1;
      }
      if (!checked) std::this_thread::sleep_for(50ms);
    }
    if (!checked) return false;
    const ::Window root = DefaultRootWindow(dpy_);
    const ::Window probe = XCreateSimpleWindow(dpy_, root, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(dpy_, probe);
    XSync(dpy_, False);
    bool managed = false;
    while (!managed && Clock::now() < until) {
      ::Window r = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      XWindowAttributes attr{};
      if (XQueryTree(dpy_, probe, &r, &parent, &children, &count) != 0) {
        if (children != nullptr) XFree(children);
        managed = parent != root && XGetWindowAttributes(dpy_, probe, &attr) != 0 &&
                  attr.map_state == IsViewable;
      }
      if (!managed) {
        std::this_thread::sleep_for(50ms);
        XMapWindow(dpy_, probe);  // a new map request, while it is unmapped
        XSync(dpy_, False);
      }
    }
    XDestroyWindow(dpy_, probe);
    XSync(dpy_, False);
    return managed;
  }

  // The window manager that does not map (nomap_wm.c): never, or `delay`
  // after each request. False when it did not take the screen.
  bool start_nomap_wm(const std::string& delay = "") {
    harness::Child& wm = delay.empty() ? start({NOMAP_WM_PATH}) : start({NOMAP_WM_PATH, delay});
    const bool ready = harness::eventually(15, [&] { return wm.out() == "ready\n"; });
    if (!ready) ADD_FAILURE() << "nomap_wm did not start: " << wm.err();
    return ready;
  }

  std::map<std::string, std::string> path_;
  harness::EnvChanges extra_env_;
  std::string skip_;
  std::unique_ptr<harness::Xvfb> xvfb_;
  std::vector<std::unique_ptr<harness::Child>> clients_;
  std::string display_;
  Display* dpy_ = nullptr;
  harness::TempDir dir_;
};

#define SKIP_WITHOUT(...)                          \
  if (!have({__VA_ARGS__})) GTEST_SKIP() << skip_; \
  static_assert(true)

struct Size {
  int w, h;
};

class WindowSizes : public Desktop, public testing::WithParamInterface<Size> {};

// No window manager: the window is resized as a tiling one would, to any
// size, and shows both charts there.
TEST_P(WindowSizes, ShowTheWholeChartAndTakeTwoKeys) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("2100x1200x24");
  if (HasFatalFailure()) return;
  const Size s = GetParam();
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  XMoveResizeWindow(dpy_, w, 0, 0, static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
  XSync(dpy_, False);
  const graphics::Framebuffer pie = harness::saved_png(dir_.path() / "pie.png");
  Box seen;
  EXPECT_EQ(wait_for(w, pie, &seen), "");
  EXPECT_EQ(seen.w, s.w) << "the server did not resize the window";
  EXPECT_EQ(seen.h, s.h);

  ASSERT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  const graphics::Framebuffer bar = harness::saved_png(dir_.path() / "bar.png");
  EXPECT_EQ(wait_for(w, bar), "");
  ASSERT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  ASSERT_TRUE(app->wait(15)) << "still running after the second key";
  EXPECT_EQ(app->status(), 0) << app->err();
  EXPECT_EQ(app->err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, WindowSizes,
                         testing::Values(Size{1, 1}, Size{451, 728}, Size{700, 400}, Size{639, 479},
                                         Size{640, 480}, Size{2000, 300}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// A window manager that resizes the window without pause (a user dragging
// its corner): every resize repaints, yet a key still ends the wait.
TEST_F(Desktop, AStreamOfResizesLeavesRoomForTheKeys) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("1600x1200x24");
  if (HasFatalFailure()) return;
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "pie.png")), "");
  std::atomic<bool> stop{false};
  std::thread resizer([&, name = display_] {
    Display* own = XOpenDisplay(name.c_str());
    if (own == nullptr) return;
    for (unsigned i = 0; !stop; ++i) {
      XResizeWindow(own, w, 560 + i % 400, 420 + i % 300);
      XFlush(own);
      std::this_thread::sleep_for(1ms);
    }
    XCloseDisplay(own);
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  const auto until = Clock::now() + 10s;
  while (!fs::exists(dir_.path() / "bar.png") && Clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  const bool reached = fs::exists(dir_.path() / "bar.png");
  stop = true;
  resizer.join();
  EXPECT_TRUE(reached) << "the key was not taken while the window was being resized";
  XResizeWindow(dpy_, w, 640, 480);
  XSync(dpy_, False);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "bar.png")), "")
      << "no repaint after the resizes";
  ASSERT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  ASSERT_TRUE(app->wait(15)) << "still running after the second key";
  EXPECT_EQ(app->status(), 0) << app->err();
}

struct Depth {
  int bits;
  bool without_gl;
};

class ScreenDepths : public Desktop, public testing::WithParamInterface<Depth> {};

// 8 is PseudoColor (16 colours allocated), 15 and 16 have 5- and 6-bit
// channels, 30 has 10-bit ones: SDL's renderer paints it, or where no
// OpenGL can be loaded, an X image.
TEST_P(ScreenDepths, ShowTheChartsInTheirColours) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("1280x1024x" + std::to_string(GetParam().bits));
  if (HasFatalFailure()) return;
  ASSERT_EQ(DefaultDepth(dpy_, DefaultScreen(dpy_)), GetParam().bits);
  if (GetParam().without_gl) {
    extra_env_ = {"SDL_OPENGL_LIBRARY=/nonexistent", "SDL_VIDEO_EGL_DRIVER=/nonexistent"};
  }
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "pie.png")), "");
  // A stacking window manager keeps the window this large only if the
  // window that is shown (the OpenGL renderer's replacement included) asks.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(dpy_, w, &hints, &supplied), 0);
  EXPECT_TRUE(hints.flags & PMinSize) << "no minimum size asked for";
  EXPECT_EQ(hints.min_width, 640);
  EXPECT_EQ(hints.min_height, 480);
  ASSERT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "bar.png")), "");
  ASSERT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  ASSERT_TRUE(app->wait(15)) << "still running after the second key";
  EXPECT_EQ(app->status(), 0) << app->err();
  EXPECT_EQ(app->err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenDepths,
                         testing::Values(Depth{8, false}, Depth{15, false}, Depth{16, false},
                                         Depth{24, false}, Depth{30, false}, Depth{30, true}),
                         [](const testing::TestParamInfo<Depth>& i) {
                           return "depth" + std::to_string(i.param.bits) +
                                  (i.param.without_gl ? "_without_gl" : "");
                         });

// i3 tiles the window beside two terminals, narrower than the frame (it
// ignores the minimum size); keys go to the window it focuses; the close
// request ends the program.
TEST_F(Desktop, I3TilesItBesideTwoTerminals) {
  SKIP_WITHOUT("Xvfb", "xdotool", "i3", "xterm");
  start_server("1366x768x24");
  if (HasFatalFailure()) return;
  // No bar, no first-run wizard: a config of our own.
  const fs::path config = dir_.path() / "i3.config";
  std::ofstream(config) << "# i3 config file (v4)\nfont fixed\nfocus_follows_mouse no\n";
  start({"i3", "-c", config.string()});
  ASSERT_TRUE(wait_for_wm()) << "i3 did not start";
  for (const char* name : {"left", "middle"}) {
    start({"xterm", "-fn", "fixed", "-T", name});
    ASSERT_NE(find(name), 0u) << "no terminal " << name;
  }
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  Box seen;
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "pie.png"), &seen), "");
  EXPECT_LT(seen.w, 640) << "not tiled beside the terminals";
  EXPECT_GT(seen.x, 2 * 400) << "not the third column";
  // i3 focuses the new window: the key goes through the server's keyboard.
  ASSERT_EQ(tool({"xdotool", "key", "space"}), 0);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "bar.png")), "");
  ask_to_close(w);
  ASSERT_TRUE(app->wait(15)) << "still running after the close request";
  EXPECT_EQ(app->status(), 0) << app->err();
  EXPECT_EQ(app->err(), "");
}

// openbox keeps the window at least the frame's size when asked for less,
// passes keys on, and its close button ends the program.
TEST_F(Desktop, OpenboxKeepsTheMinimumSizeAndItsCloseButtonCloses) {
  SKIP_WITHOUT("Xvfb", "xdotool", "openbox");
  start_server("1600x1200x24");
  if (HasFatalFailure()) return;
  start({"openbox"});
  ASSERT_TRUE(wait_for_wm()) << "openbox did not start";
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "pie.png")), "");
  XResizeWindow(dpy_, w, 300, 200);
  XSync(dpy_, False);
  std::this_thread::sleep_for(300ms);
  Box seen;
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "pie.png"), &seen), "");
  EXPECT_GE(seen.w, 640);
  EXPECT_GE(seen.h, 480);
  ASSERT_EQ(tool({"xdotool", "key", "space"}), 0);
  EXPECT_EQ(wait_for(w, harness::saved_png(dir_.path() / "bar.png")), "");
  // The close button is the title bar's last, at its right end.
  const Box frame = box(frame_of(w));
  ASSERT_EQ(tool({"xdotool", "mousemove", std::to_string(frame.x + frame.w - 10),
                  std::to_string(frame.y + 8), "click", "1"}),
            0);
  ASSERT_TRUE(app->wait(15)) << "still running after the close button";
  EXPECT_EQ(app->status(), 0) << app->err();
  EXPECT_EQ(app->err(), "");
}

struct Destroyer {
  const char* wm;  // "" for none
  bool on_bar;     // destroyed while the bar chart waits, else the pie
  int depth = 24;
  bool amid_resizes = false;  // while SDL is still busy with a stream of them
};

class DestroyedWindow : public Desktop, public testing::WithParamInterface<Destroyer> {};

// Another client destroys the window (xdotool windowclose, a session
// tool): that is the user's close, so the program ends as at the close
// button, with status 0 and nothing said, neither dying of the X errors
// that SDL's requests on the gone window bring (on it, or on what SDL made
// for it) nor waiting for its unmap.
TEST_P(DestroyedWindow, EndsTheProgramAsTheCloseButtonDoes) {
  const std::string wm = GetParam().wm;
  SKIP_WITHOUT("Xvfb", "xdotool");
  if (!wm.empty() && !have({wm})) GTEST_SKIP() << skip_;
  start_server("1600x1200x" + std::to_string(GetParam().depth));
  if (HasFatalFailure()) return;
  if (wm == "i3") {
    const fs::path config = dir_.path() / "i3.config";
    std::ofstream(config) << "# i3 config file (v4)\nfont fixed\nfocus_follows_mouse no\n";
    start({"i3", "-c", config.string()});
  } else if (!wm.empty()) {
    start({wm});
  }
  if (!wm.empty()) {
    ASSERT_TRUE(wait_for_wm()) << wm << " did not start";
  }
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(show_charts(w, GetParam().on_bar));
  for (unsigned i = 0; GetParam().amid_resizes && i < 200; ++i) {
    XResizeWindow(dpy_, w, 500 + i % 300, 400 + i % 200);
    XFlush(dpy_);
    std::this_thread::sleep_for(1ms);
  }
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
  ASSERT_TRUE(app->wait(15)) << "still running after its window was destroyed";
  EXPECT_EQ(app->status(), 0) << app->err();
  EXPECT_EQ(app->err(), "");
  EXPECT_EQ(fs::exists(dir_.path() / "bar.png"), GetParam().on_bar);
}

INSTANTIATE_TEST_SUITE_P(Table, DestroyedWindow,
                         testing::Values(Destroyer{"", false}, Destroyer{"", true},
                                         Destroyer{"openbox", false}, Destroyer{"i3", true},
                                         Destroyer{"", false, 24, true},
                                         Destroyer{"", false, 8, true},
                                         Destroyer{"", true, 30, true}),
                         [](const testing::TestParamInfo<Destroyer>& i) {
                           std::string name = std::string(*i.param.wm ? i.param.wm : "no_wm") +
                                              (i.param.on_bar ? "_on_the_bar" : "_on_the_pie");
                           if (i.param.amid_resizes) {
                             name += "_amid_resizes_depth" + std::to_string(i.param.depth);
                           }
                           return name;
                         });

struct Gone {
  int depth;    // each paints through another output: SDL's surface, an X image, a texture
  bool on_bar;  // the server goes while the bar chart waits, else the pie
};

class ServerGone : public Desktop, public testing::WithParamInterface<Gone> {};

// The X server goes away while a chart is shown (the session ends, the
// server crashes): the program says so and ends with status 1, neither
// hanging nor dying of Xlib's exit, and leaves alone what it cannot tear
// down without the server.
TEST_P(ServerGone, EndsTheProgramWithAMessage) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("1280x1024x" + std::to_string(GetParam().depth));
  if (HasFatalFailure()) return;
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(show_charts(w, GetParam().on_bar));
  XCloseDisplay(dpy_);
  dpy_ = nullptr;
  xvfb_.reset();
  ASSERT_TRUE(app->wait(15)) << "still running after the X server went away";
  EXPECT_EQ(app->status(), 1) << app->err();
  EXPECT_EQ(app->err(), "chartmaker: lost the connection to the display\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ServerGone,
                         testing::Values(Gone{24, false}, Gone{24, true}, Gone{8, false},
                                         Gone{30, true}),
                         [](const testing::TestParamInfo<Gone>& i) {
                           return "depth" + std::to_string(i.param.depth) +
                                  (i.param.on_bar ? "_on_the_bar" : "_on_the_pie");
                         });

// What the program says when the window manager has not mapped the window
// in time; with a terminal, keys typed there still count.
const std::string kNotShown =
    "chartmaker: the window manager has not shown the window within 3 s; the charts go on "
    "without it";
const std::string kKeysCount = " (keys typed here still count)";

// The terminal's settings as the program left them (a pseudo-terminal's
// master reads its slave's).
bool raw_mode(const harness::PtyRun& run) {
  termios t{};
  return tcgetattr(run.master(), &t) == 0 && (t.c_lflag & ICANON) == 0;
}

// A window manager that never maps the window (hung, or openbox dropping
// a request early in its start): the charts go on unseen, a key typed on
// the terminal while the program waits for the map counts for the pie,
// the next for the bar, and the PNGs are a headless run's.
TEST_F(Desktop, AWindowNeverMappedLeavesTheChartsToTheTerminalsKeys) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("1280x1024x24");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(start_nomap_wm());
  const fs::path shown = dir_.path() / "shown";
  harness::PtyRun run({harness::chartmaker(), "--save", shown.string()}, winsize{30, 150, 0, 0},
                      nullptr, false, {"DISPLAY=" + display_});
  ASSERT_TRUE(run.started());
  run.dialogue();
  if (HasFatalFailure()) return;
  // The terminal is taken for the keys once the program waits for the map.
  ASSERT_TRUE(run.pump(20, [&](const std::string&) { return raw_mode(run); })) << run.out();
  run.mark();
  run.type(" ");
  ASSERT_TRUE(run.wait_for(kNotShown + kKeysCount + "\r\n", 30)) << run.out();
  ASSERT_TRUE(harness::eventually(15, [&] { return fs::exists(shown / "bar.png"); }))
      << "the key typed during the wait for the map did not count";
  run.type(" ");
  EXPECT_EQ(run.finish(30), 0) << run.out();

  const fs::path headless = dir_.path() / "headless";
  const harness::Result plain =
      harness::run({harness::chartmaker(), "--no-window", "--save", headless.string()},
                   "Fruit\n3\napple 10\npear 20\nplum 30\n");
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* name : {"pie.png", "bar.png"}) {
    SCOPED_TRACE(name);
    const std::string png = harness::slurp(shown / name);
    EXPECT_FALSE(png.empty());
    EXPECT_TRUE(png == harness::slurp(headless / name)) << "not the headless run's PNG";
  }
}

// Ctrl+C on the terminal ends the program by SIGINT at once, whether it
// comes while the program waits for the map or after it gave up, and the
// terminal is back in line mode.
TEST_F(Desktop, CtrlCEndsAProgramWhoseWindowIsNeverMapped) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("1280x1024x24");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(start_nomap_wm());
  for (const bool after_message : {false, true}) {
    SCOPED_TRACE(after_message ? "after the message" : "during the wait for the map");
    harness::PtyRun run({harness::chartmaker()}, winsize{30, 150, 0, 0}, nullptr, false,
                        {"DISPLAY=" + display_});
    ASSERT_TRUE(run.started());
    run.dialogue();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.pump(20, [&](const std::string&) { return raw_mode(run); })) << run.out();
    if (after_message) {
      ASSERT_TRUE(run.wait_for(kNotShown, 30)) << run.out();
    }
    run.type("\x03");
    EXPECT_EQ(run.finish(30), 128 + SIGINT) << run.out();
    EXPECT_EQ(run.out().find(kNotShown) != std::string::npos, after_message) << run.out();
    EXPECT_FALSE(raw_mode(run)) << "terminal not restored";
  }
}

// A window manager that maps the window long after the request: the
// program has said so and gone on, and the window then shows the chart
// and takes keys as usual.
TEST_F(Desktop, AWindowMappedLateShowsTheChartAndTakesKeys) {
  SKIP_WITHOUT("Xvfb", "xdotool");
  start_server("1280x1024x24");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(start_nomap_wm("6000"));
  harness::Child* app = nullptr;
  const ::Window w = start_chartmaker(app);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(app->err(), kNotShown + "\n");
  ASSERT_TRUE(show_charts(w, /*on_bar=*/true));
  ASSERT_EQ(tool({"xdotool", "windowfocus", std::to_string(w), "key", "space"}), 0);
  ASSERT_TRUE(app->wait(15)) << "still running after the second key";
  EXPECT_EQ(app->status(), 0) << app->err();
  EXPECT_EQ(app->err(), kNotShown + "\n");
}

}  // namespace
