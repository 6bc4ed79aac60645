// The signal table in a child process of its own (a process group of its
// own, so that a stop stops it): a stop comes where the screen takes it,
// the handlers refuse to nest, and an ending signal caught after the last
// wait is raised again at uninstall.
#include "graphics/input/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace graphics {
namespace {

// Runs body in a child with its standard output on a pipe; returns what it
// wrote and how it ended (WUNTRACED: a stop is reported, then continued).
struct ChildRun {
  std::string out;
  bool stopped = false;
  int status = -1;  // exit code, or 128 + signal
};

template <typename Body>
ChildRun in_child(Body body) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    _exit(body());
  }
  close(pipe_fds[1]);
  ChildRun run;
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WUNTRACED) != pid) break;
    if (WIFSTOPPED(raw)) {
      run.stopped = true;
      kill(pid, SIGCONT);
      continue;
    }
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    break;
  }
  char buf[256];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) {
    run.out.append(buf, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  return run;
}

void say(const char* s) { [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, s, std::strlen(s)); }

// A screen that stops itself only hears of the stop: the handler writes
// nothing and stops nothing, so that a terminal reading nothing can never
// hold it, and the stop comes where the screen calls it, after its image
// and its leave bytes. Otherwise the handler stops at once, writing nothing.
TEST(SignalTable, AStopComesWhereTheScreenTakesIt) {
  for (bool screen_stops : {true, false}) {
    SCOPED_TRACE(screen_stops ? "the screen stops itself" : "the handler stops");
    const ChildRun run = in_child([screen_stops] {
      if (!signals::install()) return 2;
      signals::screen_stops(screen_stops);
      say("<image");
      raise(SIGTSTP);
      say(" end>");
      if (screen_stops) {
        if (!signals::stop_pending() || signals::urgent_since() < 0) return 4;
        say("<leave>");
        signals::stop();
        if (signals::stop_pending() || signals::urgent_since() >= 0) return 5;
      }
      say("<after>");
      // The continue came through the pipe.
      bool continued = false;
      for (int signo; (signo = signals::take()) != 0;) continued = continued || signo == SIGCONT;
      signals::uninstall();
      return continued ? 0 : 3;
    });
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, screen_stops ? "<image end><leave><after>" : "<image end><after>");
  }
}

TEST(SignalTable, RefusesToNestAndRaisesAnEndingSignalCaughtAfterTheLastWait) {
  const ChildRun nest = in_child([] {
    if (!signals::install()) return 2;
    const bool again = signals::install();
    signals::uninstall();
    const bool after = signals::install();
    signals::uninstall();
    return !again && after ? 0 : 1;
  });
  EXPECT_EQ(nest.status, 0);
  const ChildRun late = in_child([] {
    if (!signals::install()) return 2;
    raise(SIGTERM);  // caught: only told through the pipe
    say("caught");
    signals::uninstall();  // raised again, with the default action
    say(" survived");
    return 0;
  });
  EXPECT_EQ(late.status, 128 + SIGTERM);
  EXPECT_EQ(late.out, "caught");
}

}  // namespace
}  // namespace graphics
