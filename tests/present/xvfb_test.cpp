// End-to-end tests of the window on a private Xvfb server: what the screen
// shows, which codes real key presses give, how closing, Ctrl+C and signals
// end the program, that a wait costs no CPU, and the terminal side of the
// wait on a pseudo-terminal. Skipped when Xvfb or xdotool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/present/screen.h"
#include "png_read.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace graphics {
namespace {

// Tries each directory of PATH in turn and asks the kernel whether the joined path is executable,
// so no child has to be started to find out. With PATH unset it looks in /usr/bin and /bin.
bool in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    dir += '/';
    dir += name;
    if (access(dir.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// How the child is placed. Without a terminal its input is /dev/null.
struct Launch {
  std::string tty;           // else: a new session with this terminal as its own
  bool ignore_hup = false;   // as under nohup
  bool job_control = false;  // with tty: run under a stand-in shell, in a
                             // process group of its own in the foreground,
                             // so that Ctrl+Z can stop it; the shell
                             // prints "pid <demo>" first
};

// A child process with its standard output on a pipe we read line by line.
class Child {
 public:
  // Copying is ruled out because the object owns a process and a pipe end: two copies would both
  // kill, reap and close them.
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill_now(); }

  // Forks, wires up the child's input, output and environment, then executes argv[0], which is
  // looked up in PATH when it has no slash. True means that the fork worked, not that the program
  // ran: a failed exec shows up later as exit status 127 from wait_exit(). Standard error is left
  // as it was, so the child's messages land in the test log.
  bool start(const std::vector<std::string>& argv, const std::string& display,
             const Launch& how = {}) {
    int out[2];
    // Close-on-exec keeps the pipe ends out of the executed program. The dup2 onto descriptor 1
    // below makes a copy without that flag, so standard output is the one write end the program
    // keeps.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      if (!how.tty.empty()) {
        // Only a session leader without a terminal can gain a controlling one by opening it. The
        // fresh child leads no process group, which setsid() requires.
        setsid();
        // Opening the terminal as session leader makes it our controlling terminal.
        int tty = open(how.tty.c_str(), O_RDWR);
        // The child leaves with _exit, not exit, so that it does not flush stdio buffers copied
        // from the test process or run its exit handlers. The numbers 120, 121, 122 and 127 tell
        // the failed steps apart.
        if (tty < 0) _exit(120);
        dup2(tty, 0);
        if (tty > 2) close(tty);
      } else {
        dup2(open("/dev/null", O_RDONLY), 0);
      }
      dup2(out[1], 1);
      // An ignored signal stays ignored across exec, which a handler would not, so the setting
      // reaches the program.
      if (how.ignore_hup) std::signal(SIGHUP, SIG_IGN);
      setenv("DISPLAY", display.c_str(), 1);
      // Leaves DISPLAY as the one display setting the child gets from here, so a Wayland session
      // on the developer's desktop is not offered to it.
      unsetenv("WAYLAND_DISPLAY");
      // With job control this returns in the grandchild alone, which goes on to exec; the process
      // that called it stays behind as the shell and exits inside the function.
      if (how.job_control) be_a_shell();
      std::vector<char*> args;
      args.reserve(argv.size() + 1);
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    // The parent has to drop its write end, or the pipe would never report end of file after the
    // child exits and line() would sit out its full timeout.
    close(out[1]);
    out_ = out[0];
    return true;
  }

  pid_t pid() const { return pid_; }

  // The next line of output, or nullopt after the timeout or at its end.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || out_ < 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      // A timeout or an interrupted poll just goes round again, where the deadline decides whether
      // to give up.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        close(out_);
        // Marks the end of output. The next round still searches the buffer, then returns nullopt
        // at once instead of waiting for the deadline.
        out_ = -1;
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Exit status (0..255) or 128 + signal when killed; -1 after the timeout.
  int wait_exit(std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        // A death by SIGTERM gives 128 + 15 + 1000 = 1143. A test that expects 143 therefore
        // passes only if the program handled the signal and exited with 143 by itself.
        return 128 + WTERMSIG(status) + 1000;  // marks death by signal
      }
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // CPU time the child has used so far, user plus system.
  std::chrono::milliseconds cpu_time() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    // The command name in parentheses may itself hold spaces or parentheses, so fields are counted
    // from the last closing one. The first field after it is the state, f[0], which puts user time
    // at f[11] and system time at f[12].
    auto paren = all.rfind(')');
    if (paren == std::string::npos) return std::chrono::milliseconds(-1);
    std::istringstream fields(all.substr(paren + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    if (f.size() < 13) return std::chrono::milliseconds(-1);
    long ticks = std::stol(f[11]) + std::stol(f[12]);
    // The kernel counts in clock ticks: at 100 ticks a second, 3 ticks become 3 * 1000 / 100 = 30
    // ms, so differences between two calls come in steps of 10 ms.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
  }

  // Times the child has gone to sleep by itself: a wait that blocks
  // properly adds almost none, a polling loop one per round.
  long wakeups() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      // Matching at position 0 passes over the nonvoluntary_ctxt_switches line, which contains the
      // same text further in. The label is 24 characters long, and stol skips the blank space
      // after it.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
  }

  void kill_now() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;

  // In the forked child: forks again; the grandchild returns to exec the
  // program in the foreground; this process waits for it like a job-control
  // shell (a stopped job keeps it waiting) and exits with its status.
  static void be_a_shell() {
    pid_t job = fork();
    if (job < 0) _exit(121);
    if (job == 0) {
      // A forked child does not inherit the parent-death signal, so the one set in start() has to
      // be set again here.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      setpgid(0, 0);
      // Calling tcsetpgrp from a background group raises SIGTTOU, which would stop the job before
      // it ever ran. The default comes back right after, since an ignored signal would stay
      // ignored in the executed program.
      std::signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
      tcsetpgrp(0, getpid());
      std::signal(SIGTTOU, SIG_DFL);
      return;
    }
    // Both sides set the group because either may run first after the fork; whichever comes second
    // changes nothing.
    setpgid(job, job);
    std::string line = "pid " + std::to_string(job) + "\n";
    [[maybe_unused]] ssize_t n = write(1, line.data(), line.size());
    for (;;) {
      int status = 0;
      // WUNTRACED also reports a stop. Neither test below matches then, so the loop waits again
      // until the job really ends.
      if (waitpid(job, &status, WUNTRACED) != job) _exit(122);
      if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
      // Unlike wait_exit(), this adds no 1000: a job killed by SIGKILL makes the shell exit with
      // 137.
      if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
    }
  }
};

// Runs a command to its end (with a time limit); true on status 0.
bool run(const std::vector<std::string>& argv, const std::string& display) {
  Child c;
  if (!c.start(argv, display)) return false;
  return c.wait_exit(10s) == 0;
}

// Owns one Xvfb process and the test's own connection to it. The connection serves for looking at
// the screen and sending events, while the demo and xdotool connect separately through display().
// There is no destructor, so whoever starts a server also calls stop().
class Server {
 public:
  // Starts Xvfb on a display number of its own choosing and waits until it
  // accepts connections (-displayfd reports the number once it is ready).
  bool start(std::string& why, const char* geometry = "1600x1200x24") {
    int ready[2];
    // Unlike the pipe in Child, this one has no close-on-exec flag, because Xvfb must inherit the
    // write end to report its display number.
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(ready[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(ready[1]);
      // With -noreset the server keeps its state when its last client disconnects, where it would
      // otherwise reset itself.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry, "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    // With this copy closed, an Xvfb that fails to start closes the last write end. The read below
    // then sees end of file, number stays empty and the failure is reported without using up the
    // 20 seconds.
    close(ready[1]);
    std::string number;
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      pollfd p{ready[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(ready[0], &c, 1) != 1) break;
      if (c == '\n') break;
      // Digits are collected up to the newline: the bytes "7" and newline lead to display ":7".
      number += c;
    }
    close(ready[0]);
    if (number.empty()) {
      why = "Xvfb did not start";
      stop();
      return false;
    }
    display_ = ":" + number;
    dpy_ = XOpenDisplay(display_.c_str());
    if (dpy_ == nullptr) {
      why = "cannot connect to Xvfb on " + display_;
      stop();
      return false;
    }
    return true;
  }
  // The connection is closed first, while the server can still answer: once a server is gone,
  // Xlib's default reaction to the broken connection is to exit the process that uses it. Both
  // members are reset, so a repeated call does nothing.
  void stop() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    if (pid_ > 0) {
      // Xvfb now and then misses a SIGTERM that comes while it is idle and
      // sleeps on; after a grace period it is killed.
      kill(pid_, SIGTERM);
      const auto deadline = Clock::now() + 3s;
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
    }
    pid_ = -1;
  }
  const std::string& display() const { return display_; }
  Display* dpy() const { return dpy_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  Display* dpy_ = nullptr;
};

// Shared by the whole suite so that Xvfb is started once. After SetUpTestSuite it is non-null
// exactly when the server is up; otherwise g_skip holds the reason that SetUp() shows for the
// skipped tests.
Server* g_server = nullptr;
std::string g_skip;

// Position and size are in root window coordinates, which are also screen pixels. An id of 0 means
// that no window was found, and callers must check it before using the box.
struct WindowBox {
  Window id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

class XvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!in_path("Xvfb") || !in_path("xdotool")) {
      g_skip = "Xvfb or xdotool not installed";
      return;
    }
    g_server = new Server;
    if (!g_server->start(g_skip)) {
      delete g_server;
      g_server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (g_server != nullptr) g_server->stop();
    delete g_server;
    g_server = nullptr;
  }
  void SetUp() override {
    if (g_server == nullptr) GTEST_SKIP() << g_skip;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/xvfb_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs after a skip or a failed SetUp, when dir_ is still empty and there is
    // nothing to remove.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  Display* dpy() const { return g_server->dpy(); }
  const std::string& display() const { return g_server->display(); }

  // Starts the demo and waits for its first wait.
  void start_demo(Child& demo, int waits) {
    ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), std::to_string(waits)}, display()));
    expect_line(demo, "drawn");
    expect_line(demo, "wait 1");
  }
  // Lines are matched strictly in order, so an extra line from the program fails here as well. A
  // failed ASSERT leaves this helper only; the calling test goes on with the failure recorded.
  static void expect_line(Child& c, const std::string& want) {
    auto got = c.line();
    ASSERT_TRUE(got.has_value()) << "no output, wanted \"" << want << "\"";
    ASSERT_EQ(*got, want);
  }

  // The top-level window named "Chart maker", once it is mapped.
  WindowBox find_window(std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      Window root = DefaultRootWindow(dpy()), parent, *children = nullptr;
      unsigned count = 0;
      WindowBox found;
      if (XQueryTree(dpy(), root, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found.id == 0; ++i) {
          char* name = nullptr;
          XWindowAttributes attr;
          if (XFetchName(dpy(), children[i], &name) != 0 && name != nullptr &&
              std::strcmp(name, "Chart maker") == 0 &&
              XGetWindowAttributes(dpy(), children[i], &attr) != 0 &&
              attr.map_state == IsViewable) {
            found = {children[i], attr.x, attr.y, attr.width, attr.height};
          }
          if (name != nullptr) XFree(name);
        }
        if (children != nullptr) XFree(children);
      }
      if (found.id != 0) return found;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  // Whether the screen shows, inside the window, frame at scale with its
  // top-left at (ox, oy) within the window and black everywhere else.
  // Retries until the window has painted, up to a few seconds.
  ::testing::AssertionResult shows(const WindowBox& win, const test::DecodedPng& frame, int scale,
                                   int ox, int oy) {
    std::string last;
    auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      last = compare(win, frame, scale, ox, oy);
      if (last.empty()) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionFailure() << last;
  }

  // Returns an empty string on a match, else the first wrong pixel in reading order. It reads the
  // root window, so the result is what the screen really shows, including anything that lies over
  // the window. The box must lie fully on the screen, or the server answers with an error that by
  // default ends the test process.
  std::string compare(const WindowBox& win, const test::DecodedPng& frame, int scale, int ox,
                      int oy) {
    XImage* img =
        XGetImage(dpy(), DefaultRootWindow(dpy()), win.x, win.y, static_cast<unsigned>(win.w),
                  static_cast<unsigned>(win.h), AllPlanes, ZPixmap);
    if (img == nullptr) return "XGetImage failed";
    std::string result;
    int fw = static_cast<int>(frame.width), fh = static_cast<int>(frame.height);
    for (int y = 0; y < win.h && result.empty(); ++y) {
      for (int x = 0; x < win.w; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        // The shifts fit the 24-bit screens these tests start, with red in bits 16 to 23, green in
        // 8 to 15 and blue in 0 to 7.
        Rgb got{static_cast<std::uint8_t>((p >> 16) & 0xff),
                static_cast<std::uint8_t>((p >> 8) & 0xff), static_cast<std::uint8_t>(p & 0xff)};
        int fx = (x - ox), fy = (y - oy);
        Rgb want{0, 0, 0};
        // Negative offsets are sorted out before the division, since -1 / 2 is 0 in C++ and the
        // black border would be compared with the first column. With scale 2 and the corner at
        // (110, 20), window pixel (113, 25) gives fx = 3 and fy = 5, which is frame column 1, row
        // 2.
        if (fx >= 0 && fy >= 0 && fx < fw * scale && fy < fh * scale) {
          want = kPalette[frame.pixels[static_cast<std::size_t>(fy / scale) * frame.width +
                                       static_cast<std::size_t>(fx / scale)] &
                          15];
        }
        if (!(got == want)) {
          std::ostringstream s;
          s << "window pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g)
            << "," << int(got.b) << ", expected " << int(want.r) << "," << int(want.g) << ","
            << int(want.b);
          result = s.str();
          break;
        }
      }
    }
    XDestroyImage(img);
    return result;
  }

  // With XVFB_TEST_SHOTS=dir, keeps the whole screen as dir/<name>.png to
  // look at.
  void save_screenshot(const std::string& name) {
    const char* dir = std::getenv("XVFB_TEST_SHOTS");
    if (dir == nullptr) return;
    // The size is that of the default geometry in Server::start(); a larger rectangle than the
    // screen would be an X error, so both must change together.
    XImage* img = XGetImage(dpy(), DefaultRootWindow(dpy()), 0, 0, 1600, 1200, AllPlanes, ZPixmap);
    if (img == nullptr) return;
    std::vector<png_byte> rgb(std::size_t{1600} * 1200 * 3);
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        png_byte* o = &rgb[(static_cast<std::size_t>(y) * 1600 + x) * 3];
        o[0] = (p >> 16) & 0xff;
        o[1] = (p >> 8) & 0xff;
        o[2] = p & 0xff;
      }
    }
    XDestroyImage(img);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 1600;
    image.height = 1200;
    image.format = PNG_FORMAT_RGB;
    std::string path = std::string(dir) + "/" + name + ".png";
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  }

  // No window manager hands out the focus here, so the test does it, and xdotool's keys go to the
  // focused window. XSync waits until the server has handled the request; without it xdotool, on
  // its own connection, could get in first.
  void focus(const WindowBox& win) {
    XSetInputFocus(dpy(), win.id, RevertToPointerRoot, CurrentTime);
    XSync(dpy(), False);
  }
  // All names go to one xdotool call, which presses them in order, 30 ms apart. True means that
  // xdotool succeeded; that the keys arrived is shown by the codes the demo prints.
  bool keys(const WindowBox& win, const std::vector<std::string>& names) {
    focus(win);
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), names.begin(), names.end());
    return run(argv, display());
  }

  fs::path dir_;
};

TEST_F(XvfbTest, ShowsTheFrameDoubledAndAnArrowEndsTwoWaits) {
  Child demo;
  start_demo(demo, 2);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u) << "no window named Chart maker";
  // On a 1600x1200 screen the 640x480 frame fits twice, as 1280x960, but not three times, as
  // 1920x1440.
  EXPECT_EQ(win.w, 1280);
  EXPECT_EQ(win.h, 960);
  test::DecodedPng frame = test::read_png((dir_ / "wait1.png").string());
  ASSERT_TRUE(frame.ok);
  EXPECT_TRUE(shows(win, frame, 2, 0, 0));

  ASSERT_TRUE(keys(win, {"Up"}));
  // An arrow key yields two codes, 0 and then 72. The second is still pending when the second wait
  // starts, so that wait ends without another key press.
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
  // The scale is the largest whole number that fits both ways, and the rest is split evenly.
  // 1500x1000 takes scale 2 with margins of (1500 - 1280) / 2 = 110 and (1000 - 960) / 2 = 20;
  // 700x500 takes scale 1 with 30 and 10; 1440x1080 takes scale 2 with 80 and 60.
  for (Size s : {Size{1500, 1000, 2}, Size{700, 500, 1}, Size{1440, 1080, 2}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    XMoveResizeWindow(dpy(), win.id, 0, 0, static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
    XSync(dpy(), False);
    win = find_window();
    ASSERT_EQ(win.w, s.w) << "the server did not resize";
    ASSERT_EQ(win.h, s.h);
    // compare() may only read pixels that are on the screen, so this has to hold before shows() is
    // called.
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

TEST_F(XvfbTest, RealKeysGiveTheirCodes) {
  struct Key {
    const char* name;
    std::vector<int> codes;
  };
  // Special keys give 0 followed by a second code, and Shift alone gives nothing. A stray code
  // from it would push the later ones out of place and fail the comparison. The 16 presses add up
  // to 21 codes, hence 21 waits.
  const std::vector<Key> presses = {
      {"percent", {'%'}}, {"a", {'a'}},        {"shift+a", {'A'}}, {"Shift_L", {}},
      {"Return", {13}},   {"KP_Enter", {13}},  {"Escape", {27}},   {"BackSpace", {8}},
      {"Tab", {9}},       {"F1", {0, 59}},     {"F11", {0, 133}},  {"F12", {0, 134}},
      {"Home", {0, 71}},  {"Delete", {0, 83}}, {"Next", {0, 81}},  {"ctrl+a", {1}},
  };
  std::vector<std::string> names;
  std::vector<int> expected;
  for (const Key& k : presses) {
    names.push_back(k.name);
    expected.insert(expected.end(), k.codes.begin(), k.codes.end());
  }
  Child demo;
  start_demo(demo, static_cast<int>(expected.size()));
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  ASSERT_TRUE(keys(win, names));
  std::vector<int> got;
  while (got.size() < expected.size()) {
    auto l = demo.line();
    ASSERT_TRUE(l.has_value()) << "codes so far: " << ::testing::PrintToString(got);
    // The "wait" lines in between are passed over; this test looks at the codes alone.
    if (l->rfind("code ", 0) == 0) got.push_back(std::stoi(l->substr(5)));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(demo.wait_exit(), 0);
}

TEST_F(XvfbTest, KeysPressedBeforeTheWaitAreKeptInOrder) {
  Child demo;
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "4", "3000"}, display()));
  expect_line(demo, "drawn");  // the demo now pauses before its first wait
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  ASSERT_TRUE(keys(win, {"x", "Up", "y"}));
  ASSERT_EQ(demo.line(0ms), std::nullopt) << "the wait began before the keys were pressed";
  std::vector<std::string> lines;
  // Three keys make four codes, as Up counts twice. Four waits with two lines each, plus "done",
  // are nine lines.
  for (int i = 0; i < 9; ++i) {
    auto l = demo.line();
    ASSERT_TRUE(l.has_value());
    lines.push_back(*l);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"wait 1", "code 120", "wait 2", "code 0", "wait 3",
                                             "code 72", "wait 4", "code 121", "done"}));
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
  // A one-pixel frame at scale 600 stands for a plain 600x600 area, which contains the 600x400
  // cover. Palette entry 15 has to be white for this to match.
  white.pixels = {15};
  std::this_thread::sleep_for(100ms);
  covered.x += 100;
  covered.y += 100;
  covered.w = 600;
  covered.h = 400;
  // Without this check the repaint test would also pass if the cover had never appeared and
  // nothing had been hidden.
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
  // find_window() looks at the shared server, so this loop searches the small one itself. It
  // accepts any visible top-level window, as the demo is the only program started there.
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
  // Twice the frame would need 1280x960, which does not fit 1024x768, so the scale stays 1.
  EXPECT_EQ(attr.width, 640);
  EXPECT_EQ(attr.height, 480);
  kill(demo.pid(), SIGTERM);
  EXPECT_EQ(demo.wait_exit(), 143);
  small.stop();
}

// Top-level windows on the server, mapped or not.
unsigned top_level_windows(Display* dpy) {
  Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(dpy, root, &root, &parent, &children, &count);
  if (children != nullptr) XFree(children);
  return count;
}

// window_available() runs in the test process itself, so DISPLAY is changed here and put back at
// the end. The checks are EXPECTs, which let a failing test still reach that restore.
TEST_F(XvfbTest, WindowAvailableAsksWithoutShowingAWindow) {
  const char* old = std::getenv("DISPLAY");
  // setenv may invalidate the pointer from getenv, so the text is copied. Later, old serves only
  // to tell whether the variable was set.
  std::string saved = old ? old : "";
  unsigned before = top_level_windows(dpy());

  setenv("DISPLAY", display().c_str(), 1);
  std::string reason;
  auto start = Clock::now();
  EXPECT_TRUE(window_available(reason)) << reason;
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(top_level_windows(dpy()), before) << "a window was created";
  EXPECT_TRUE(window_available(reason)) << "a second question gets the same answer";

  setenv("DISPLAY", ":9999", 1);  // no server there
  reason.clear();
  EXPECT_FALSE(window_available(reason));
  EXPECT_NE(reason.find(":9999"), std::string::npos) << reason;

  if (old != nullptr) {
    setenv("DISPLAY", saved.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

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

TEST_F(XvfbTest, CloseRequestEndsTheProgramWithStatusZero) {
  Child demo;
  start_demo(demo, 2);
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  auto start = Clock::now();
  request_close(dpy(), win.id);
  EXPECT_EQ(demo.wait_exit(), 0);
  EXPECT_LT(Clock::now() - start, 3s);
  // The first wait was still open, so a close request wrongly turned into a key would show up as a
  // "code" line here.
  EXPECT_EQ(demo.line(1s), std::nullopt) << "no key code after closing";
  EXPECT_EQ(find_window(300ms).id, 0u) << "window still there";
}

TEST_F(XvfbTest, InterruptsEndTheWaitWithTheirStatus) {
  struct Case {
    const char* name;
    int signo;  // 0: Ctrl+C typed in the window
    int status;
  };
  // The statuses follow the shell's rule of 128 plus the signal number: 130 for SIGINT (2), 143
  // for SIGTERM (15) and 129 for SIGHUP (1).
  for (Case c : {Case{"Ctrl+C in the window", 0, 130}, Case{"SIGINT", SIGINT, 130},
                 Case{"SIGTERM", SIGTERM, 143}, Case{"SIGHUP", SIGHUP, 129}}) {
    SCOPED_TRACE(c.name);
    Child demo;
    start_demo(demo, 2);
    WindowBox win = find_window();
    ASSERT_NE(win.id, 0u);
    if (c.signo == 0) {
      ASSERT_TRUE(keys(win, {"ctrl+c"}));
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
  // Waiting for the painted frame also keeps the cost of start-up and drawing out of the
  // measurement.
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

// The terminal side: a pseudo-terminal becomes the demo's controlling
// terminal and standard input.
class Terminal {
 public:
  bool open_pair() {
    // Close-on-exec matters for the master: if the demo inherited a copy, close_master() would not
    // hang up the terminal. O_NOCTTY keeps the test process from taking the terminal as its own.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    name_ = ptsname(master_);
    // The test holds the slave side open too, so it can read the terminal's modes after the demo
    // has exited.
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave_ >= 0;
  }
  ~Terminal() {
    close_master();
    if (slave_ >= 0) close(slave_);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whether the terminal is in its usual line mode with echo.
  bool line_mode() const {
    // If the modes cannot be read, t stays zero and the answer is false, so the terminal does not
    // count as restored.
    termios t{};
    tcgetattr(slave_, &t);
    return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0;
  }
  bool raw_without_echo() const {
    termios t{};
    tcgetattr(slave_, &t);
    return (t.c_lflag & ECHO) == 0 && (t.c_lflag & ICANON) == 0;
  }
  // Waits until pred holds (the demo switches modes a moment after "wait").
  template <class Pred>
  bool eventually(Pred pred) const {
    auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(20ms);
    }
    // One last look catches a change that came during the final sleep.
    return pred();
  }
  // Closing the master is a hang-up: the kernel sends SIGHUP to the session leader, and reads on
  // the slave find the end of input. Setting -1 lets the destructor call this again.
  void close_master() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  const std::string& name() const { return name_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

TEST_F(XvfbTest, TerminalKeysCountDuringTheWaitOnly) {
  Terminal tty;
  if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
  tty.type("zz\n");  // typed before the screen opens: must not count
  Child demo;
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "3"}, display(), {.tty = tty.name()}));
  expect_line(demo, "drawn");
  expect_line(demo, "wait 1");
  EXPECT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }))
      << "echo stays on in the wait";
  // ESC [ A is what a terminal sends for the up arrow. It has to come out as the same two codes, 0
  // and 72, that the key gives in the window.
  tty.type("\x1b[A");
  expect_line(demo, "code 0");
  expect_line(demo, "wait 2");
  expect_line(demo, "code 72");
  expect_line(demo, "wait 3");
  tty.type("\r");
  expect_line(demo, "code 13");
  expect_line(demo, "done");
  EXPECT_EQ(demo.wait_exit(), 0);
  EXPECT_TRUE(tty.line_mode()) << "terminal not restored";
}

// Whatever ends a wait that has the terminal in no-echo mode, the terminal
// comes back in line mode with echo.
TEST_F(XvfbTest, InterruptedWaitRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* typed;  // on the terminal, or nullptr to send signo
    int signo;
    int status;
  };
  for (Case c : {Case{"Ctrl+C typed", "\x03", 0, 130}, Case{"SIGTERM", nullptr, SIGTERM, 143},
                 Case{"SIGHUP", nullptr, SIGHUP, 129}}) {
    SCOPED_TRACE(c.name);
    Terminal tty;
    if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
    Child demo;
    ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "2"}, display(), {.tty = tty.name()}));
    expect_line(demo, "drawn");
    expect_line(demo, "wait 1");
    // The interrupt must come while the modes are changed; earlier, the terminal would still be in
    // line mode and the final check would prove nothing.
    ASSERT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }));
    if (c.typed != nullptr) {
      tty.type(c.typed);
    } else {
      kill(demo.pid(), c.signo);
    }
    EXPECT_EQ(demo.wait_exit(), c.status);
    EXPECT_TRUE(tty.line_mode()) << "terminal not restored";
  }
}

TEST_F(XvfbTest, TerminalGoneLeavesTheWindowAndDoesNotSpin) {
  Terminal tty;
  if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
  Child demo;
  // SIGHUP ignored, as under nohup: the hang-up then shows as end of input.
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "1"}, display(),
                         {.tty = tty.name(), .ignore_hup = true}));
  expect_line(demo, "drawn");
  expect_line(demo, "wait 1");
  ASSERT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }));
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  tty.close_master();
  std::this_thread::sleep_for(200ms);
  auto before = demo.cpu_time();
  std::this_thread::sleep_for(1s);
  // A descriptor at end of input always polls as ready, so a wait that kept watching it would use
  // up about the whole second of CPU.
  EXPECT_LT(demo.cpu_time() - before, 50ms) << "spinning after the terminal went away";
  ASSERT_TRUE(keys(win, {"x"}));
  expect_line(demo, "code 120");
  EXPECT_EQ(demo.wait_exit(), 0);
}

// Repeated: how Xlib first notices the loss varies from run to run.
TEST_F(XvfbTest, LosingTheDisplayEndsTheWaitAndRestoresTheTerminal) {
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round gets a server of its own, so the shared one survives for the other tests.
    Server doomed;
    std::string why;
    ASSERT_TRUE(doomed.start(why, "1024x768x24")) << why;
    Terminal tty;
    if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
    Child demo;
    ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "1"}, doomed.display(), {.tty = tty.name()}));
    expect_line(demo, "drawn");
    expect_line(demo, "wait 1");
    ASSERT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }));
    doomed.stop();
    EXPECT_EQ(demo.wait_exit(3s), 1) << "-1: still running (a hang or a spin)";
    EXPECT_TRUE(tty.line_mode()) << "terminal not restored";
  }
}

// Process state letter from /proc (R, S, T for stopped, ...).
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  auto paren = all.rfind(')');
  // In "1234 (demo) T 1" the letter sits two places after the last closing parenthesis. A process
  // that is gone, or an unreadable file, gives '?'.
  return paren != std::string::npos && paren + 2 < all.size() ? all[paren + 2] : '?';
}

TEST_F(XvfbTest, CtrlZHandsTheTerminalBackAndTheWaitTakesItAgain) {
  Terminal tty;
  if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
  Child shell;
  ASSERT_TRUE(shell.start({DEMO_PATH, dir_.string(), "1"}, display(),
                          {.tty = tty.name(), .job_control = true}));
  auto pid_line = shell.line();
  ASSERT_TRUE(pid_line && pid_line->rfind("pid ", 0) == 0);
  pid_t demo = std::stoi(pid_line->substr(4));
  expect_line(shell, "drawn");
  expect_line(shell, "wait 1");
  ASSERT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }));

  tty.type("\x1a");  // Ctrl+Z
  EXPECT_TRUE(tty.eventually([&] { return process_state(demo) == 'T'; })) << "did not stop";
  EXPECT_TRUE(tty.line_mode()) << "stopped with the terminal still in no-echo mode";

  kill(demo, SIGCONT);
  EXPECT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); })) << "wait did not resume";
  tty.type("q");
  expect_line(shell, "code 113");
  expect_line(shell, "done");
  EXPECT_EQ(shell.wait_exit(), 0);
  EXPECT_TRUE(tty.line_mode());
}

}  // namespace
}  // namespace graphics
