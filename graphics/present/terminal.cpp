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

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
constexpr std::size_t kTstp = 3;
struct sigaction g_old[std::size(kWatched)];
bool g_caught[std::size(kWatched)];

extern "C" void on_signal(int signo);

struct sigaction catching() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;
  return action;
}

extern "C" void on_signal(int signo) {
  int saved_errno = errno;
  if (signo != SIGCONT && g_have_restore) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore);
  if (signo == SIGTSTP) {
    // Stop for real, with the terminal as the shell expects it; the handler
    // comes back (SignalWatch::take) once SIGCONT has been seen.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &stop, nullptr);
    ::raise(SIGTSTP);
  } else {
    unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a signal to act on; losing this one is fine.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  }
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

namespace {
bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }
}  // namespace

TerminalInput::TerminalInput() {
  active_ = ::isatty(STDIN_FILENO) == 1 && in_foreground();
  if (active_) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

TerminalInput::~TerminalInput() { end_wait(); }

void TerminalInput::begin_wait() {
  background_ = active_ && !in_foreground();
  if (fd() < 0 || raw_) return;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    active_ = false;
    return;
  }
  raw_settings_ = saved;
  raw_settings_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw_settings_.c_cc[VMIN] = 1;
  raw_settings_.c_cc[VTIME] = 0;
  set_terminal_restore(&saved);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings_) != 0) {
    set_terminal_restore(nullptr);
    active_ = false;
    return;
  }
  raw_ = true;
}

void TerminalInput::resume() {
  if (!raw_) return;
  // Continued in the background (bg): the terminal is not ours to touch
  // until a later wait finds us in front again.
  background_ = !in_foreground();
  if (background_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings_);
}

void TerminalInput::end_wait() {
  if (!raw_) return;
  if (!background_) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore);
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
    struct sigaction action = catching();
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
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], &byte, 1) == 1) {
    if (byte != SIGCONT) return byte;
    continued_ = true;
    if (g_caught[kTstp]) {
      struct sigaction action = catching();
      ::sigaction(SIGTSTP, &action, nullptr);
    }
  }
  return 0;
}

bool SignalWatch::take_continued() {
  bool c = continued_;
  continued_ = false;
  return c;
}

}  // namespace graphics
