#include "graphics/screens/terminal.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace graphics {
namespace {

// Shared with the signal handler, hence plain globals. g_restore is only
// read by a handler while g_have_restore is set; the signal fences keep
// the compiler from moving the copy past the flag (a handler in between
// would apply an all-zero termios).
termios g_restore{};
std::atomic<bool> g_have_restore{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
int g_pipe[2] = {-1, -1};
void (*g_released_hook)() = nullptr;
// What the SIGTSTP handler writes before the stop (set_stop_output).
const char* volatile g_stop_bytes = nullptr;
volatile std::size_t g_stop_size = 0;

// The signals that end the program, then the two of job control.
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t kTstp = 4;
static_assert(kWatched[kTstp] == SIGTSTP);
struct sigaction g_old[std::size(kWatched)];
bool g_caught[std::size(kWatched)];

void arm_restore(const termios& saved) {
  g_have_restore.store(false, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_have_restore.store(true, std::memory_order_relaxed);
}

void disarm_restore() { g_have_restore.store(false, std::memory_order_relaxed); }

bool restore_armed() { return g_have_restore.load(std::memory_order_relaxed); }

// Safe in a handler and from the background: asks, never stops the process.
bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

// Whether this process's job is the one in front on its controlling
// terminal, whichever of the standard streams are redirected (answers read
// from a file): the terminal's Ctrl+C would interrupt that whole job.
bool job_in_front() {
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  const bool front = ::tcgetpgrp(tty) == ::getpgrp();
  ::close(tty);
  return front;
}

extern "C" void on_signal(int signo);

struct sigaction catching() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;
  return action;
}

// Only a process in front may restore: from the background (SIGTTOU is
// held while a handler runs, so the kernel would not stop us) it would
// rewrite the settings of the job in front.
void restore_from_handler() {
  if (!restore_armed()) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (in_foreground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore);
}

extern "C" void on_signal(int signo) {
  int saved_errno = errno;
  if (signo != SIGCONT) restore_from_handler();
  if (signo == SIGTSTP) {
    // The terminal is the shell's again; the wait takes it afresh once
    // continued in front (TerminalInput::follow).
    disarm_restore();
    // Not only in front: in a job of several processes the shell may
    // already have taken the terminal back from one that stopped first,
    // and the screen these bytes leave is still ours.
    if (const char* bytes = g_stop_bytes; bytes != nullptr) {
      [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, bytes, g_stop_size);
    }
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

sigset_t watched_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : kWatched) {
    if (signo != SIGCONT) sigaddset(&set, signo);
  }
  return set;
}

}  // namespace

TerminalInput::TerminalInput() {
  active_ = ::isatty(STDIN_FILENO) == 1;
  // From the background the flush would stop us (SIGTTOU); what was typed
  // there went to the job in front anyway.
  if (active_ && in_foreground()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

TerminalInput::~TerminalInput() {
  end_wait();
  if (watch_ >= 0) ::close(watch_);
}

void TerminalInput::begin_wait() {
  waiting_ = true;
  follow();
}

void TerminalInput::follow() {
  if (!waiting_ || !active_ || ended_) return;
  if (raw_ && !restore_armed()) raw_ = false;  // a stop handed it back
  const bool front = in_foreground();
  if (front && !raw_) {
    take();
  } else if (!front && raw_) {
    // Put in the background without a stop: no longer ours to restore.
    disarm_restore();
    raw_ = false;
  }
  if (!front && watch_ < 0) watch();
}

// fg sends no SIGCONT to a job that runs, so in the background nothing
// would tell the wait that it is in front again. Input is what does: a
// line typed on the terminal (it is in line mode then) wakes the watch
// once, edge-triggered, so that input for the job in front, read or not,
// costs one look each and never a busy loop.
void TerminalInput::watch() {
  watch_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (watch_ < 0) return;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  if (::epoll_ctl(watch_, EPOLL_CTL_ADD, STDIN_FILENO, &event) != 0) {
    ::close(watch_);
    watch_ = -1;
  }
}

void TerminalInput::take() {
  // A stop between reading the settings and changing them would hand back
  // settings it never saw; held, it comes once the change is complete.
  SignalHold hold;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    active_ = false;
    return;
  }
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  arm_restore(saved);
  // Moved to the background just now, the kernel stops us here (SIGTTOU
  // is not held) and SIGCONT brings us back to follow().
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    disarm_restore();
    if (errno != EINTR) active_ = false;
    return;
  }
  raw_ = true;
}

void TerminalInput::end_wait() {
  waiting_ = false;
  if (!raw_) return;
  SignalHold hold;
  if (restore_armed() && in_foreground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore);
  disarm_restore();
  raw_ = false;
}

KeyResult TerminalInput::read_keys() {
  if (!raw_) {
    // The watch woke: take note; follow() looks whether we are in front.
    epoll_event events[4];
    while (::epoll_wait(watch_, events, 4, 0) > 0) {
    }
    return {};
  }
  char buffer[64];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    partial_.append(buffer, static_cast<std::size_t>(n));
    KeyResult keys = terminal_codes(partial_, static_cast<std::size_t>(n) == sizeof buffer);
    partial_.erase(0, partial_.size() - keys.incomplete);
    return keys;
  }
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
  bool any = false;
  for (std::size_t i = 0; i < std::size(kWatched); ++i) {
    if (g_caught[i]) ::sigaction(kWatched[i], &g_old[i], nullptr);
    any = any || g_caught[i];
    g_caught[i] = false;
  }
  if (any && g_released_hook != nullptr) g_released_hook();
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

SignalHold::SignalHold() {
  const sigset_t set = watched_set();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void die_of_interrupt() {
  struct sigaction fatal {};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  ::sigaction(SIGINT, &fatal, nullptr);
  if (job_in_front()) ::kill(0, SIGINT);
  die_of_signal(SIGINT);
}

void die_of_signal(int signo) {
  struct sigaction fatal {};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  ::sigaction(signo, &fatal, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  // Not reached for the signals we watch; an exit status is the next best.
  ::_exit(128 + signo);
}

void on_signals_released(void (*hook)()) { g_released_hook = hook; }

void set_stop_output(const char* bytes, std::size_t size) {
  g_stop_bytes = nullptr;
  g_stop_size = size;
  g_stop_bytes = bytes;
}

}  // namespace graphics
