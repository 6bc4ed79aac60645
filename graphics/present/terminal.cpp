#include "graphics/present/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace graphics {
namespace {

// Shared with the signal handler, hence plain globals.
termios g_restore{};
volatile std::sig_atomic_t g_have_restore = 0;
int g_pipe[2] = {-1, -1};

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[sizeof kWatched / sizeof kWatched[0]];
bool g_caught[sizeof kWatched / sizeof kWatched[0]];

extern "C" void on_signal(int signo) {
  int saved_errno = errno;
  if (g_have_restore) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore);
  unsigned char byte = static_cast<unsigned char>(signo);
  // A full pipe already holds a signal to act on; losing this one is fine.
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

bool ensure_pipe() {
  if (g_pipe[0] >= 0) return true;
  return ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

}  // namespace

void set_terminal_restore(const termios* saved) {
  g_have_restore = 0;
  if (saved == nullptr) return;
  g_restore = *saved;
  g_have_restore = 1;
}

TerminalInput::TerminalInput() {
  active_ = ::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  if (active_) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

TerminalInput::~TerminalInput() { end_wait(); }

void TerminalInput::begin_wait() {
  if (fd() < 0 || raw_) return;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    active_ = false;
    return;
  }
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  set_terminal_restore(&saved);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    set_terminal_restore(nullptr);
    active_ = false;
    return;
  }
  raw_ = true;
}

void TerminalInput::end_wait() {
  if (!raw_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore);
  set_terminal_restore(nullptr);
  raw_ = false;
}

KeyResult TerminalInput::read_keys() {
  char buffer[64];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) return terminal_codes(std::string_view(buffer, static_cast<std::size_t>(n)));
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
  return {};
}

SignalWatch::SignalWatch() {
  if (!ensure_pipe()) return;
  while (take() != 0) {
  }
  for (std::size_t i = 0; i < std::size(kWatched); ++i) {
    g_caught[i] = false;
    struct sigaction old {};
    if (::sigaction(kWatched[i], nullptr, &old) != 0) continue;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    if (::sigaction(kWatched[i], &action, &g_old[i]) == 0) g_caught[i] = true;
  }
}

SignalWatch::~SignalWatch() { release(); }

void SignalWatch::release() {
  for (std::size_t i = 0; i < std::size(kWatched); ++i) {
    if (g_caught[i]) ::sigaction(kWatched[i], &g_old[i], nullptr);
    g_caught[i] = false;
  }
}

int SignalWatch::fd() const { return g_pipe[0]; }

int SignalWatch::take() {
  unsigned char byte = 0;
  if (g_pipe[0] >= 0 && ::read(g_pipe[0], &byte, 1) == 1) return byte;
  return 0;
}

}  // namespace graphics
