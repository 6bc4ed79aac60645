// What the harness starts (X servers, terminals, window managers) goes with
// the test binary whatever ends it. A stand-in binary, forked here, starts
// a shell through harness::Child that puts one more process in its group;
// then it is ended as a test binary can be, and both processes must be gone
// soon after: by the group kill for a signal or a crash, and the child
// itself by the kernel (PR_SET_PDEATHSIG) for SIGKILL, which nothing can
// catch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "tests/program/harness.h"

namespace {

enum class End { kSignal, kFault, kAbort };

struct Case {
  const char* name;
  End end;
  int signo;              // sent with kSignal; what the binary dies of
  bool group_goes_along;  // else only the child itself is sure to go
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The stand-in binary: starts the shell, reports "CHILD MEMBER" on `report`,
// then ends as the byte read from `command` says ('f' a fault, 'a' abort),
// or by the signal the test sends meanwhile.
[[noreturn]] void stand_in(int report, int command) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);  // a sanitizer's report of the fault is not this test's output
  harness::Child shell({"/bin/sh", "-c", "sleep 300 & echo $! $$; exec sleep 300"}, "");
  std::string pids;
  for (int k = 0; k < 500 && pids.find('\n') == std::string::npos; ++k) {
    pids = shell.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The shell's own pid first: it became the child's sleep.
  std::istringstream in(pids);
  long member = 0, child = 0;
  in >> member >> child;
  const std::string line = std::to_string(child) + " " + std::to_string(member) + "\n";
  if (write(report, line.data(), line.size()) < 0) _exit(2);
  char what = 0;
  if (read(command, &what, 1) != 1) _exit(3);
  if (what == 'f') {
    // A page that may not be touched: a plain fault, not one the
    // sanitizers' own checks would catch before it happens.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  } else if (what == 'a') {
    std::abort();
  }
  _exit(4);
}

// Whether the process `pid` has ended within `seconds`; pidfd watches it
// without its being our child, and without a mistake if its number is used
// again.
bool ends_within(int pidfd, double seconds) {
  pollfd p{pidfd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
}

class TestBinaryEnds : public testing::TestWithParam<Case> {};

TEST_P(TestBinaryEnds, TakesWhatTheHarnessStarted) {
  const Case& c = GetParam();
  int report[2], command[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(command), 0);
  const pid_t binary = fork();
  ASSERT_GE(binary, 0);
  if (binary == 0) {
    close(report[0]);
    close(command[1]);
    stand_in(report[1], command[0]);
  }
  close(report[1]);
  close(command[0]);
  std::string line;
  char ch = 0;
  while (read(report[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(report[0]);
  std::istringstream in(line);
  pid_t child = 0, member = 0;
  in >> child >> member;
  ASSERT_GT(child, 1) << "no report from the stand-in: " << line;
  ASSERT_GT(member, 1) << line;
  const int child_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const int member_fd = static_cast<int>(syscall(SYS_pidfd_open, member, 0));
  ASSERT_GE(child_fd, 0);
  ASSERT_GE(member_fd, 0);
  ASSERT_FALSE(ends_within(child_fd, 0)) << "the child ended by itself";

  if (c.end == End::kSignal) {
    kill(binary, c.signo);
  } else {
    const char what = c.end == End::kFault ? 'f' : 'a';
    ASSERT_EQ(write(command[1], &what, 1), 1);
  }
  close(command[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(binary, &raw, 0), binary);
  if (c.end != End::kFault) {
    // Ended as it would have been without the harness's handler.
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.signo) << "status " << raw;
  } else {
    // Dies of the fault, or a sanitizer reports it and exits.
    EXPECT_FALSE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "status " << raw;
  }

  const bool child_gone = ends_within(child_fd, 5);
  EXPECT_TRUE(child_gone) << "the child " << child << " outlived the binary";
  const bool member_gone = ends_within(member_fd, c.group_goes_along ? 5 : 0);
  if (c.group_goes_along) {
    EXPECT_TRUE(member_gone) << "the child's group member " << member << " outlived the binary";
  }
  // What is left (after SIGKILL, the member: nothing can reach it), through
  // the pidfds, which cannot hit a process that took a number again.
  if (!child_gone) syscall(SYS_pidfd_send_signal, child_fd, SIGKILL, nullptr, 0);
  if (!member_gone) syscall(SYS_pidfd_send_signal, member_fd, SIGKILL, nullptr, 0);
  close(child_fd);
  close(member_fd);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, TestBinaryEnds, testing::Values(
    Case{"SIGTERM", End::kSignal, SIGTERM, true},
    Case{"SIGINT", End::kSignal, SIGINT, true},
    Case{"SIGHUP", End::kSignal, SIGHUP, true},
    Case{"SIGQUIT", End::kSignal, SIGQUIT, true},
    Case{"a_fault", End::kFault, SIGSEGV, true},
    Case{"abort", End::kAbort, SIGABRT, true},
    Case{"SIGKILL", End::kSignal, SIGKILL, false}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
// clang-format on

}  // namespace
