// The signal table in a child process of its own (a process group of its
// own, so that a stop stops it): a stop while an image is being written
// waits for the image's end, the handlers refuse to nest, and an ending
// signal caught after the last wait is raised again at uninstall.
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

TEST(SignalTable, AStopWaitsForTheImageToEnd) {
  for (bool in_image : {true, false}) {
    SCOPED_TRACE(in_image ? "during an image" : "between images");
    const ChildRun run = in_child([in_image] {
      if (!signals::install()) return 2;
      signals::set_stop_output("<leave>");
      if (in_image) signals::begin_image();
      say("<image");
      raise(SIGTSTP);
      say(" end>");
      if (in_image) signals::end_image();
      say("<after>");
      // The continue came through the pipe.
      bool continued = false;
      for (int signo; (signo = signals::take()) != 0;) continued = continued || signo == SIGCONT;
      signals::uninstall();
      return continued ? 0 : 3;
    });
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, in_image ? "<image end><leave><after>" : "<image<leave> end><after>");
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
