// The terminal side of the window's wait, on a pseudo-terminal that is the
// demo's controlling terminal: keys typed there count only during the
// wait, and whatever ends or suspends the wait (Ctrl+C, signals, the
// terminal or the display going away, Ctrl+Z, a signal in the middle of
// the teardown) gives the terminal back in line mode with echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fixture.h"

namespace graphics::xvfb {
namespace {

// The terminal side: a pseudo-terminal becomes the demo's controlling
// terminal and standard input.
class Terminal {
 public:
  bool open_pair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    name_ = ptsname(master_);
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
    return pred();
  }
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

// Process state letter from /proc (R, S, T for stopped, ...).
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  auto paren = all.rfind(')');
  return paren != std::string::npos && paren + 2 < all.size() ? all[paren + 2] : '?';
}

}  // namespace

TEST_F(XvfbTest, TerminalKeysCountDuringTheWaitOnly) {
  Terminal tty;
  if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
  tty.type("zz\n");  // typed before the screen opens: must not count
  Child demo;
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "4"}, display(), {.tty = tty.name()}));
  expect_line(demo, "drawn");
  expect_line(demo, "wait 1");
  EXPECT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }))
      << "echo stays on in the wait";
  tty.type("\x1b[A");
  expect_line(demo, "code 0");
  expect_line(demo, "wait 2");
  expect_line(demo, "code 72");
  expect_line(demo, "wait 3");
  tty.type("\xc3\xa9");  // é in UTF-8: one key
  expect_line(demo, "code 233");
  expect_line(demo, "wait 4");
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
  for (Case c : {Case{"Ctrl+C typed", "\x03", 0, kDiedOf + SIGINT},
                 Case{"Ctrl+\\ typed", "\x1c", 0, kDiedOf + SIGQUIT},
                 Case{"SIGTERM", nullptr, SIGTERM, kDiedOf + SIGTERM},
                 Case{"SIGHUP", nullptr, SIGHUP, kDiedOf + SIGHUP},
                 Case{"SIGQUIT", nullptr, SIGQUIT, kDiedOf + SIGQUIT}}) {
    SCOPED_TRACE(c.name);
    Terminal tty;
    if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
    Child demo;
    ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "2"}, display(), {.tty = tty.name()}));
    expect_line(demo, "drawn");
    expect_line(demo, "wait 1");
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

// A signal that comes in the middle of the teardown, just after the
// handlers are back, finds the terminal restored already and then ends the
// program by its default action. The demo raises it at that very point.
TEST_F(XvfbTest, SignalDuringTeardownFindsTheTerminalRestored) {
  struct Case {
    const char* name;
    const char* key;  // typed in the window; nullptr: signo sent
    int signo;
  };
  for (Case c : {Case{"Ctrl+C in the window", "ctrl+c", 0}, Case{"SIGINT", nullptr, SIGINT},
                 Case{"SIGHUP", nullptr, SIGHUP}}) {
    SCOPED_TRACE(c.name);
    Terminal tty;
    if (!tty.open_pair()) GTEST_SKIP() << "no pseudo-terminals here";
    Child demo;
    ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "2"}, display(),
                           {.tty = tty.name(), .env = "DEMO_SIGNAL_AT_RELEASE=15"}));
    expect_line(demo, "drawn");
    expect_line(demo, "wait 1");
    ASSERT_TRUE(tty.eventually([&] { return tty.raw_without_echo(); }));
    if (c.key != nullptr) {
      WindowBox win = find_window();
      ASSERT_NE(win.id, 0u);
      ASSERT_TRUE(keys(win, {c.key}));
    } else {
      kill(demo.pid(), c.signo);
    }
    EXPECT_EQ(demo.wait_exit(), kDiedOf + SIGTERM) << "the signal raised in the teardown";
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
  EXPECT_LT(demo.cpu_time() - before, 50ms) << "spinning after the terminal went away";
  ASSERT_TRUE(keys(win, {"x"}));
  expect_line(demo, "code 120");
  EXPECT_EQ(demo.wait_exit(), 0);
}

// Repeated: how Xlib first notices the loss varies from run to run.
TEST_F(XvfbTest, LosingTheDisplayEndsTheWaitAndRestoresTheTerminal) {
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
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

}  // namespace graphics::xvfb
