// The window on a private Xvfb server: what the screen shows (doubled,
// scaled to a resized window on black, repainted when uncovered, unscaled
// on a small desktop), hidden until its first frame, and how a
// close request, Ctrl+C and signals end the wait; a wait costs no CPU.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "graphics/screens/screens.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above;
// fixture.h includes Xlib too.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "fixture.h"

namespace graphics::xvfb {
namespace {

// What a window manager sends when the close button is pressed.
void request_close(Display* dpy, Window win) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, win, False, NoEventMask, &ev);
  XSync(dpy, False);
}

}  // namespace

TEST_F(XvfbTest, ShowsTheFrameDoubledAndAnArrowEndsTwoWaits) {
  Child demo;
  start_demo(demo, 2);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u) << "no window named Chart maker";
  EXPECT_EQ(win.w, 1280);
  EXPECT_EQ(win.h, 960);
  test::DecodedPng frame = test::read_png((dir_ / "wait1.png").string());
  ASSERT_TRUE(frame.ok);
  EXPECT_TRUE(shows(win, frame, 2, 0, 0));

  ASSERT_TRUE(keys(win, {"Up"}));
  expect_line(demo, "code 0");
  expect_line(demo, "wait 2");
  expect_line(demo, "code 72");
  expect_line(demo, "done");
  EXPECT_EQ(demo.wait_exit(), 0);
}

TEST_F(XvfbTest, ResizedWindowKeepsAWholeScaleOnBlack) {
  Child demo;
  start_demo(demo, 1);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  test::DecodedPng frame = test::read_png((dir_ / "wait1.png").string());
  ASSERT_TRUE(frame.ok);
  struct Size {
    int w, h, scale;
  };
  for (Size s : {Size{1500, 1000, 2}, Size{700, 500, 1}, Size{1440, 1080, 2}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    XMoveResizeWindow(dpy(), win.id, 0, 0, static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
    XSync(dpy(), False);
    win = find_window();
    ASSERT_EQ(win.w, s.w) << "the server did not resize";
    ASSERT_EQ(win.h, s.h);
    ASSERT_LE(win.x + win.w, 1600) << "window partly off the screen";
    ASSERT_LE(win.y + win.h, 1200);
    int fw = 640 * s.scale, fh = 480 * s.scale;
    EXPECT_TRUE(shows(win, frame, s.scale, (s.w - fw) / 2, (s.h - fh) / 2));
    save_screenshot("resized-" + std::to_string(s.w) + "x" + std::to_string(s.h));
  }
  ASSERT_TRUE(keys(win, {"Return"}));
  expect_line(demo, "code 13");
  EXPECT_EQ(demo.wait_exit(), 0);
}

TEST_F(XvfbTest, UncoveredWindowIsRepainted) {
  Child demo;
  start_demo(demo, 1);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  test::DecodedPng frame = test::read_png((dir_ / "wait1.png").string());
  ASSERT_TRUE(shows(win, frame, 2, 0, 0));
  // Cover part of it with a white window, then take that away: the X server
  // keeps no copy, so what shows again is the window's own repaint.
  Window cover = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), win.x + 100, win.y + 100, 600,
                                     400, 0, 0, WhitePixel(dpy(), DefaultScreen(dpy())));
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  XChangeWindowAttributes(dpy(), cover, CWOverrideRedirect, &attrs);
  XMapRaised(dpy(), cover);
  XSync(dpy(), False);
  WindowBox covered = win;
  test::DecodedPng white;
  white.width = 1;
  white.height = 1;
  white.pixels = {15};
  std::this_thread::sleep_for(100ms);
  covered.x += 100;
  covered.y += 100;
  covered.w = 600;
  covered.h = 400;
  EXPECT_TRUE(shows(covered, white, 600, 0, 0)) << "the cover did not show";
  XDestroyWindow(dpy(), cover);
  XSync(dpy(), False);
  EXPECT_TRUE(shows(win, frame, 2, 0, 0));
  ASSERT_TRUE(keys(win, {"Escape"}));
  expect_line(demo, "code 27");
  EXPECT_EQ(demo.wait_exit(), 0);
}

TEST_F(XvfbTest, SmallDesktopGetsTheFrameUnscaled) {
  Server small;
  std::string why;
  ASSERT_TRUE(small.start(why, "1024x768x24")) << why;
  Child demo;
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "1"}, small.display()));
  expect_line(demo, "drawn");
  expect_line(demo, "wait 1");
  XWindowAttributes attr{};
  bool found = false;
  for (int tries = 0; tries < 100 && !found; ++tries) {
    Window root = DefaultRootWindow(small.dpy()), parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(small.dpy(), root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
      found = XGetWindowAttributes(small.dpy(), children[i], &attr) != 0 &&
              attr.map_state == IsViewable;
    }
    if (children != nullptr) XFree(children);
    if (!found) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(attr.width, 640);
  EXPECT_EQ(attr.height, 480);
  kill(demo.pid(), SIGTERM);
  EXPECT_EQ(demo.wait_exit(), kDiedOf + SIGTERM);
  small.stop();
}

// The window is opened before the dialogue: made, but not on the screen,
// until its first frame.
TEST_F(XvfbTest, OpenedWindowIsHiddenUntilItsFirstFrame) {
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  setenv("DISPLAY", display().c_str(), 1);
  {
    std::string reason;
    auto start = Clock::now();
    std::unique_ptr<Screen> window = open_window(reason);
    ASSERT_NE(window, nullptr) << reason;
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(find_window(300ms).id, 0u) << "the window is on the screen before its frame";
    Framebuffer frame(kScreenWidth, kScreenHeight);
    window->show(frame);
    EXPECT_NE(find_window().id, 0u) << "the first frame did not show the window";
  }
  EXPECT_EQ(find_window(300ms).id, 0u) << "window still there after its end";

  setenv("DISPLAY", ":9999", 1);  // no server there
  std::string reason;
  EXPECT_EQ(open_window(reason), nullptr);
  EXPECT_NE(reason.find("DISPLAY=:9999"), std::string::npos) << reason;

  if (old != nullptr) {
    setenv("DISPLAY", saved.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

TEST_F(XvfbTest, CloseRequestEndsTheProgramWithStatusZero) {
  Child demo;
  start_demo(demo, 2);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  auto start = Clock::now();
  request_close(dpy(), win.id);
  // The program goes on to its own end: no more waits, and getch answers
  // at once.
  expect_line(demo, "code 13");
  expect_line(demo, "code 13");
  expect_line(demo, "done");
  EXPECT_EQ(demo.wait_exit(), 0);
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_EQ(find_window(300ms).id, 0u) << "window still there";
}

// Whatever ends a wait this way, the process dies of the signal (for a
// shell, 128 + n) rather than exiting with a status of its own.
TEST_F(XvfbTest, InterruptsEndTheWaitByTheirSignal) {
  struct Case {
    const char* name;
    const char* key;     // typed in the window (xdotool), or nullptr
    const char* layout;  // for setxkbmap
    int signo;           // sent to the demo when no key is typed
    int status;
  };
  const Case cases[] = {
      {"Ctrl+C in the window", "ctrl+c", "us", 0, kDiedOf + SIGINT},
      // Ctrl plus the C key types the Cyrillic es there.
      {"Ctrl+C in the window, Russian layout", "ctrl+Cyrillic_es", "ru", 0, kDiedOf + SIGINT},
      {"Ctrl+C in the window, Greek layout", "ctrl+Greek_psi", "gr", 0, kDiedOf + SIGINT},
      {"SIGINT", nullptr, "us", SIGINT, kDiedOf + SIGINT},
      {"SIGTERM", nullptr, "us", SIGTERM, kDiedOf + SIGTERM},
      {"SIGHUP", nullptr, "us", SIGHUP, kDiedOf + SIGHUP},
      {"SIGQUIT", nullptr, "us", SIGQUIT, kDiedOf + SIGQUIT},
  };
  if (!in_path("setxkbmap")) GTEST_SKIP() << "setxkbmap not installed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout(display(), c.layout);
    ASSERT_TRUE(layout.ok());
    Child demo;
    start_demo(demo, 2);
    WindowBox win = find_window();
    ASSERT_NE(win.id, 0u);
    if (c.key != nullptr) {
      ASSERT_TRUE(keys(win, {c.key}));
    } else {
      kill(demo.pid(), c.signo);
    }
    EXPECT_EQ(demo.wait_exit(), c.status);
    EXPECT_EQ(demo.line(1s), std::nullopt) << "no key code after an interrupt";
  }
}

TEST_F(XvfbTest, WaitingUsesNoCpu) {
  Child demo;
  start_demo(demo, 1);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  test::DecodedPng frame = test::read_png((dir_ / "wait1.png").string());
  ASSERT_TRUE(shows(win, frame, 2, 0, 0));  // the wait has begun
  auto before = demo.cpu_time();
  long woken = demo.wakeups();
  std::this_thread::sleep_for(2s);
  auto used = demo.cpu_time() - before;
  woken = demo.wakeups() - woken;
  EXPECT_LT(used, 50ms) << "CPU used in a 2 s wait";
  EXPECT_LT(woken, 20) << "the wait wakes up by itself";
  save_screenshot("idle");
  ASSERT_TRUE(keys(win, {"space"}));
  expect_line(demo, "code 32");
  EXPECT_EQ(demo.wait_exit(), 0);
}

}  // namespace graphics::xvfb
