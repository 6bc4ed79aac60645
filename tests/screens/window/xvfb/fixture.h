// The fixture of the window tests on a private Xvfb server: one server for
// the suite (skipped when Xvfb or xdotool is missing), the demo program as
// a child process whose output is read line by line, and checks of what
// the screen shows. The suites are window_test, keys_test and
// terminal_test beside this file; they share the XvfbTest fixture.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "tests/formats/png_read.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace graphics::xvfb {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Whether an executable of this name is on the PATH.
bool in_path(const std::string& name);

// How the child is placed. Without a terminal its input is /dev/null.
struct Launch {
  std::string tty;           // else: a new session with this terminal as its own
  bool ignore_hup = false;   // as under nohup
  bool job_control = false;  // with tty: run under a stand-in shell, in a
                             // process group of its own in the foreground,
                             // so that Ctrl+Z can stop it; the shell
                             // prints "pid <demo>" first
  std::string env = {};      // "NAME=value" for the child, or empty
};

// Child::wait_exit's answer for a death by a signal, plus its number.
constexpr int kDiedOf = 1000;

// A child process with its standard output on a pipe we read line by line.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill_now(); }

  bool start(const std::vector<std::string>& argv, const std::string& display,
             const Launch& how = {});

  pid_t pid() const { return pid_; }

  // The next line of output, or nullopt after the timeout or at its end.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 10s);

  // Exit status (0..255), or kDiedOf + signal when killed; -1 after the
  // timeout.
  int wait_exit(std::chrono::milliseconds timeout = 10s);

  // CPU time the child has used so far, user plus system.
  std::chrono::milliseconds cpu_time() const;

  // Times the child has gone to sleep by itself: a wait that blocks
  // properly adds almost none, a polling loop one per round.
  long wakeups() const;

  void kill_now();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;

  // In the forked child: forks again; the grandchild returns to exec the
  // program in the foreground; this process waits for it like a job-control
  // shell (a stopped job keeps it waiting) and exits with its status.
  static void be_a_shell();
};

// Runs a command to its end (with a time limit); true on status 0.
bool run(const std::vector<std::string>& argv, const std::string& display);

class Server {
 public:
  // Starts Xvfb on a display number of its own choosing and waits until it
  // accepts connections (-displayfd reports the number once it is ready).
  bool start(std::string& why, const char* geometry = "1600x1200x24");
  void stop();
  const std::string& display() const { return display_; }
  Display* dpy() const { return dpy_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  Display* dpy_ = nullptr;
};

// The keyboard layout of a server, as setxkbmap sets it; back to "us" at
// the end of the scope. The server must keep its keymap between clients
// (-noreset, and the suite's stays connected).
class Layout {
 public:
  Layout(const std::string& display, const char* layout);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string display_;
  bool ok_ = false;
};

// The suite's server, or null when it could not start; then g_skip says why.
extern Server* g_server;
extern std::string g_skip;

struct WindowBox {
  Window id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

class XvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  Display* dpy() const { return g_server->dpy(); }
  const std::string& display() const { return g_server->display(); }

  // Starts the demo and waits for its first wait.
  void start_demo(Child& demo, int waits);
  static void expect_line(Child& c, const std::string& want);

  // The top-level window named "Chart maker", once it is mapped.
  WindowBox find_window(std::chrono::milliseconds timeout = 10s);

  // Whether the screen shows, inside the window, frame at scale with its
  // top-left at (ox, oy) within the window and black everywhere else.
  // Retries until the window has painted, up to a few seconds.
  ::testing::AssertionResult shows(const WindowBox& win, const test::DecodedPng& frame, int scale,
                                   int ox, int oy);

  std::string compare(const WindowBox& win, const test::DecodedPng& frame, int scale, int ox,
                      int oy);

  // With XVFB_TEST_SHOTS=dir, keeps the whole screen as dir/<name>.png to
  // look at.
  void save_screenshot(const std::string& name);

  void focus(const WindowBox& win) {
    XSetInputFocus(dpy(), win.id, RevertToPointerRoot, CurrentTime);
    XSync(dpy(), False);
  }
  bool keys(const WindowBox& win, const std::vector<std::string>& names);

  fs::path dir_;
};

}  // namespace graphics::xvfb
