// The Xvfb fixture's processes (the demo child, the stand-in shell, the
// server) and its screen checks.
#include "fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xutil.h>

namespace graphics::xvfb {

Server* g_server = nullptr;
std::string g_skip;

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

bool Child::start(const std::vector<std::string>& argv, const std::string& display,
                  const Launch& how) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);     // never outlive a crashed test
    if (getppid() != parent) _exit(126);  // it died before the line above
    const rlimit no_core{0, 0};           // SIGQUIT's core dump
    setrlimit(RLIMIT_CORE, &no_core);
    if (!how.env.empty()) putenv(const_cast<char*>(how.env.c_str()));
    if (!how.tty.empty()) {
      setsid();
      // Opening the terminal as session leader makes it our controlling terminal.
      int tty = open(how.tty.c_str(), O_RDWR);
      if (tty < 0) _exit(120);
      dup2(tty, 0);
      if (tty > 2) close(tty);
    } else {
      dup2(open("/dev/null", O_RDONLY), 0);
      setpgid(0, 0);  // a Ctrl+C in the window may go to the whole group
    }
    dup2(out[1], 1);
    if (how.ignore_hup) std::signal(SIGHUP, SIG_IGN);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (how.job_control) be_a_shell();
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  out_ = out[0];
  return true;
}

std::optional<std::string> Child::line(std::chrono::milliseconds timeout) {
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
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

int Child::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return kDiedOf + WTERMSIG(status);
    }
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

std::chrono::milliseconds Child::cpu_time() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  auto paren = all.rfind(')');
  if (paren == std::string::npos) return std::chrono::milliseconds(-1);
  std::istringstream fields(all.substr(paren + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  if (f.size() < 13) return std::chrono::milliseconds(-1);
  long ticks = std::stol(f[11]) + std::stol(f[12]);
  return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

long Child::wakeups() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

void Child::kill_now() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (out_ >= 0) close(out_);
  out_ = -1;
}

void Child::be_a_shell() {
  const pid_t shell = getpid();
  pid_t job = fork();
  if (job < 0) _exit(121);
  if (job == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != shell) _exit(126);
    setpgid(0, 0);
    std::signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
    tcsetpgrp(0, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    return;
  }
  setpgid(job, job);
  std::string line = "pid " + std::to_string(job) + "\n";
  [[maybe_unused]] ssize_t n = write(1, line.data(), line.size());
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(122);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
  }
}

bool run(const std::vector<std::string>& argv, const std::string& display) {
  Child c;
  if (!c.start(argv, display)) return false;
  return c.wait_exit(10s) == 0;
}

bool Server::start(std::string& why, const char* geometry) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // SIGKILL, as Xvfb now and then misses a SIGTERM (see stop()).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    close(ready[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry, "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    if (read(ready[0], &c, 1) != 1) break;
    if (c == '\n') break;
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

void Server::stop() {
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

void XvfbTest::SetUpTestSuite() {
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

void XvfbTest::TearDownTestSuite() {
  if (g_server != nullptr) g_server->stop();
  delete g_server;
  g_server = nullptr;
}

void XvfbTest::SetUp() {
  if (g_server == nullptr) GTEST_SKIP() << g_skip;
  char name[] = "/tmp/xvfb_test.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  dir_ = name;
}

void XvfbTest::TearDown() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void XvfbTest::start_demo(Child& demo, int waits) {
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), std::to_string(waits)}, display()));
  expect_line(demo, "drawn");
  expect_line(demo, "wait 1");
}

void XvfbTest::expect_line(Child& c, const std::string& want) {
  auto got = c.line();
  ASSERT_TRUE(got.has_value()) << "no output, wanted \"" << want << "\"";
  ASSERT_EQ(*got, want);
}

WindowBox XvfbTest::find_window(std::chrono::milliseconds timeout) {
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
            XGetWindowAttributes(dpy(), children[i], &attr) != 0 && attr.map_state == IsViewable) {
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

::testing::AssertionResult XvfbTest::shows(const WindowBox& win, const test::DecodedPng& frame,
                                           int scale, int ox, int oy) {
  std::string last;
  auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    last = compare(win, frame, scale, ox, oy);
    if (last.empty()) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(100ms);
  }
  return ::testing::AssertionFailure() << last;
}

std::string XvfbTest::compare(const WindowBox& win, const test::DecodedPng& frame, int scale,
                              int ox, int oy) {
  XImage* img =
      XGetImage(dpy(), DefaultRootWindow(dpy()), win.x, win.y, static_cast<unsigned>(win.w),
                static_cast<unsigned>(win.h), AllPlanes, ZPixmap);
  if (img == nullptr) return "XGetImage failed";
  std::string result;
  int fw = static_cast<int>(frame.width), fh = static_cast<int>(frame.height);
  for (int y = 0; y < win.h && result.empty(); ++y) {
    for (int x = 0; x < win.w; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      Rgb got{static_cast<std::uint8_t>((p >> 16) & 0xff),
              static_cast<std::uint8_t>((p >> 8) & 0xff), static_cast<std::uint8_t>(p & 0xff)};
      int fx = (x - ox), fy = (y - oy);
      Rgb want{0, 0, 0};
      if (fx >= 0 && fy >= 0 && fx < fw * scale && fy < fh * scale) {
        want = kPalette[frame.pixels[static_cast<std::size_t>(fy / scale) * frame.width +
                                     static_cast<std::size_t>(fx / scale)] &
                        15];
      }
      if (!(got == want)) {
        std::ostringstream s;
        s << "window pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g) << ","
          << int(got.b) << ", expected " << int(want.r) << "," << int(want.g) << "," << int(want.b);
        result = s.str();
        break;
      }
    }
  }
  XDestroyImage(img);
  return result;
}

void XvfbTest::save_screenshot(const std::string& name) {
  const char* dir = std::getenv("XVFB_TEST_SHOTS");
  if (dir == nullptr) return;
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

bool XvfbTest::keys(const WindowBox& win, const std::vector<std::string>& names) {
  focus(win);
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
  argv.insert(argv.end(), names.begin(), names.end());
  return run(argv, display());
}

Layout::Layout(const std::string& display, const char* layout) : display_(display) {
  ok_ = run({"setxkbmap", layout}, display_);
}

Layout::~Layout() { run({"setxkbmap", "us"}, display_); }

}  // namespace graphics::xvfb
